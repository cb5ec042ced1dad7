// Moving the keyboard between the application and the bar: taking it when
// the user starts typing in an armed field, giving it back, and delivering
// the keys that waited meanwhile, in order, to wherever they belong.
#include "Platform/Platform.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Keys/Filler.h"

#include <algorithm>

using Platform::KeyEvent;

namespace {

// Attempts 0.01 s apart; a surface not ready at attempt 15 fails the take.
constexpr double kAttemptGap = 0.01;
constexpr int kLastAttempt = 15;
constexpr int kNudgeAttempt = 3;
// How long typing waits for a paste box that went down for a window move
// (a move settles, then the box is measured again at the new place).
constexpr double kReturnWait = 2;
constexpr double kFocusCheckDelay = 0.15;
// The input-method warm-up: a just-activated method gets up to 0.35 s
// before the probe; the probe is looked at 0.03 s after it was typed and
// typed again 0.04 s after an undo, for up to 1.2 s (0.15 s for a source
// that answered a probe before).
constexpr double kSettle = 0.35;
constexpr double kProbeCheck = 0.03;
constexpr double kProbeAgain = 0.04;
constexpr double kProbeLimit = 1.2;
constexpr double kWarmedLimit = 0.15;
const QString kInputMethodPrefix = QStringLiteral("com.apple.inputmethod.");

QString linkName(BarPanel::Link link) {
    switch (link) {
    case BarPanel::Link::system: return QStringLiteral("system");
    case BarPanel::Link::ours: return QStringLiteral("ours");
    case BarPanel::Link::just: return QStringLiteral("just");
    case BarPanel::Link::none: return QStringLiteral("none");
    }
    return QStringLiteral("none");
}

bool focusStillOn(const Filler::Target& target) {
    const Filler::Focused focused = Filler::focusedElement();
    const std::optional<qint32> pid = target.app ? std::optional<qint32>(target.app->pid) : std::nullopt;
    return focused.pid == pid && focused.element == target.element;
}

} // namespace

// One take of the keyboard, shared by its delayed attempts.
struct BarCoordinator::Take {
    double start = 0;
    bool wasActive = false;
    bool probe = false; // the bar's text is covered while the first letter probes the input method
    QString sourceID;
    std::int32_t destination = 0;
    int linkWaits = 0;
    BarPanel::Link link = BarPanel::Link::none;
    QString warmUp = QStringLiteral("none");
    double settle = 0;
};

void BarCoordinator::routeAroundSecureField(const QString& by) {
    // A password field never gets the bar: routing goes off now, not at the
    // next look at the focus, and the keys typed so far go to the field.
    m_target.focus = Filler::FocusKind::secure;
    m_armed = false;
    syncKeyState();
    if (panelVisible()) orderOut();
    const std::vector<KeyEvent> keys = takeQueuedKeys();
    repostAll(keys);
    Log::event(QStringLiteral("keyboard_take_failed"), {{QStringLiteral("keys"), QString::number(keys.size())},
                                                        {QStringLiteral("secure"), QStringLiteral("true")},
                                                        {QStringLiteral("by"), by}});
    refreshLook();
}

void BarCoordinator::takeKeyboardForTyping(std::int32_t destination) {
    if (m_takingKeyboard) return;
    withKeyState([](KeyTapState& s) { s.switchingSince.reset(); });
    if (m_resident && Filler::focusIsSecure()) {
        routeAroundSecureField(QStringLiteral("typing"));
        return;
    }
    if (m_hooks.pasteBoxMeasured() || m_hooks.pasteBoxReturning()) {
        takeKeyboardIntoPasteBox(destination);
        return;
    }
    if (!panelVisible()) reveal(QStringLiteral("typing"));
    if (!m_resident || !panelVisible()) {
        replayQueuedAfterHandback();
        return;
    }

    const auto take = beginTake(destination);

    // A composing input method's first letter may open a composition or
    // come through plain: while it probes, the bar hides its text, so a
    // letter taken back is never seen.
    take->sourceID = Platform::inputSources().currentSourceID();
    if (inputMethodNeedsWarmUp(take->sourceID) && m_model.source().isEmpty()) {
        const std::optional<KeyEvent> first = firstQueuedKey();
        take->probe = first && KeyRouting::isPlainLetter(*first);
    }
    if (take->probe) {
        m_model.coveringProbe = true;
        Q_EMIT m_model.presentationChanged();
    }

    m_panel->bringToFront();
    m_panel->takeKeyboard();
    later(0, [take](BarCoordinator& self) { self.attempt(0, take); });
}

void BarCoordinator::attempt(int n, const std::shared_ptr<Take>& take) {
    const bool ready = m_panel->isReadyForTyping();
    if (ready) {
        take->link = m_panel->attachInputMethod();
        if (take->link == BarPanel::Link::just && n < kLastAttempt) {
            ++take->linkWaits;
            later(kAttemptGap, [n, take](BarCoordinator& self) { self.attempt(n + 1, take); });
            return;
        }
        // One warm-up per take, for a plain letter waiting first.
        if (take->warmUp == QLatin1String("none") && !Filler::focusIsSecure() &&
            inputMethodNeedsWarmUp(take->sourceID)) {
            const std::optional<KeyEvent> first = firstQueuedKey();
            if (first && KeyRouting::isPlainLetter(*first)) {
                take->warmUp = QStringLiteral("trying");
                // An input method the desktop switched to as the program
                // came forward needs a moment before it answers.
                const double elapsed = Platform::clock().monotonic() - take->start;
                take->settle = !take->wasActive && take->sourceID.startsWith(kInputMethodPrefix)
                                   ? std::max(0.0, kSettle - elapsed)
                                   : 0.0;
                later(take->settle, [n, take](BarCoordinator& self) {
                    const bool secure = Filler::focusIsSecure();
                    if (!self.m_resident || !self.panelVisible() || !self.panelKey() || secure) {
                        take->warmUp = secure ? QStringLiteral("secure") : QStringLiteral("gone");
                        self.attempt(n + 1, take);
                        return;
                    }
                    self.replayWhenInputMethodReady(Platform::clock().monotonic(), 1,
                                                    [n, take](BarCoordinator& again, const QString& result) {
                                                        take->warmUp = result;
                                                        again.attempt(n + 1, take);
                                                    });
                });
                return;
            }
        }
        finishTake(true, take);
        return;
    }
    take->link = BarPanel::Link::none;
    if (n >= kLastAttempt || !m_resident || !panelVisible()) {
        finishTake(false, take);
        return;
    }
    if (n == kNudgeAttempt) m_model.requestFocus();
    later(kAttemptGap, [n, take](BarCoordinator& self) { self.attempt(n + 1, take); });
}

// A take starts with the keys held now and remembers whether this program
// was already in front, so its end knows what to give back.
std::shared_ptr<BarCoordinator::Take> BarCoordinator::beginTake(std::int32_t destination) {
    m_takingKeyboard = true;
    syncKeyState();
    auto take = std::make_shared<Take>();
    take->start = Platform::clock().monotonic();
    const auto front = Platform::workspace().frontmostApplication();
    take->wasActive = front && front->pid == Platform::workspace().currentProcessID();
    take->destination = destination;
    m_keyboardMovedAt = take->start;
    return take;
}

// The keys that waited in the tap, in order; the tap's queue is left empty.
std::vector<KeyEvent> BarCoordinator::takeQueuedKeys() {
    std::vector<KeyEvent> keys;
    withKeyState([&](KeyTapState& s) {
        keys.assign(s.queue.begin(), s.queue.end());
        s.queue.clear();
        s.switching = m_handingBack;
        s.switchingSince.reset();
    });
    return keys;
}

// A take's end hands back the keys that waited for it.
std::vector<KeyEvent> BarCoordinator::endTake() {
    std::vector<KeyEvent> keys = takeQueuedKeys();
    m_takingKeyboard = false;
    syncKeyState();
    return keys;
}

// The paste box warms its input method up itself (it holds the first
// letter while it probes), so its take only waits for the box to be key and
// types the waiting keys into it.
void BarCoordinator::takeKeyboardIntoPasteBox(std::int32_t destination) {
    // A box that went down for a window move is not revealed again here
    // (its old place is stale, and the bar would take the keys instead):
    // the keys wait for it to come back.
    const bool returning = m_hooks.pasteBoxReturning();
    if (!returning && !m_hooks.pasteBoxShown()) reveal(QStringLiteral("typing"));
    if (!m_resident || (!returning && !m_hooks.pasteBoxShown())) {
        replayQueuedAfterHandback();
        return;
    }
    const auto take = beginTake(destination);
    if (m_hooks.pasteBoxShown()) m_hooks.pasteBoxTakeKeyboard();
    later(0, [take](BarCoordinator& self) { self.attemptPasteBox(0, take); });
}

void BarCoordinator::attemptPasteBox(int n, const std::shared_ptr<Take>& take) {
    if (m_hooks.pasteBoxKey()) {
        finishPasteBoxTake(true, take);
        return;
    }
    // Comes back with the keyboard once measured at the window's new place.
    if (m_resident && !m_hooks.pasteBoxShown() && m_hooks.pasteBoxReturning() &&
        Platform::clock().monotonic() - take->start < kReturnWait) {
        later(kAttemptGap, [n, take](BarCoordinator& self) { self.attemptPasteBox(n, take); });
        return;
    }
    if (n >= kLastAttempt || !m_resident || !m_hooks.pasteBoxShown()) {
        finishPasteBoxTake(false, take);
        return;
    }
    if (n == kNudgeAttempt) m_hooks.pasteBoxTakeKeyboard();
    later(kAttemptGap, [n, take](BarCoordinator& self) { self.attemptPasteBox(n + 1, take); });
}

void BarCoordinator::finishPasteBoxTake(bool ready, const std::shared_ptr<Take>& take) {
    const std::vector<KeyEvent> keys = endTake();
    const bool secure = Filler::focusIsSecure();
    if (ready && !secure) {
        for (const KeyEvent& key : keys)
            if (key.type == KeyEvent::Type::keyDown) m_hooks.pasteBoxDeliver(key);
        const qint32 self = Platform::workspace().currentProcessID();
        const auto front = Platform::workspace().frontmostApplication();
        const QString dest = take->destination == 0 ? QStringLiteral("zero")
                             : m_target.app && take->destination == m_target.app->pid ? QStringLiteral("target")
                                                                                      : QStringLiteral("other");
        Log::event(QStringLiteral("keyboard_taken"),
                   {{QStringLiteral("by"), QStringLiteral("typing")},
                    {QStringLiteral("keys"), QString::number(keys.size())},
                    {QStringLiteral("ms"), Log::ms(take->start)},
                    {QStringLiteral("ime"), linkName(take->link)},
                    {QStringLiteral("ime_wait"), QStringLiteral("0")},
                    {QStringLiteral("ime_warm"), take->warmUp},
                    {QStringLiteral("active"), Log::flag(front && front->pid == self)},
                    {QStringLiteral("was_active"), Log::flag(take->wasActive)},
                    {QStringLiteral("settle_ms"), QStringLiteral("0")},
                    {QStringLiteral("dest"), dest},
                    {QStringLiteral("into"), QStringLiteral("pastebox")}});
    } else {
        Log::event(QStringLiteral("keyboard_take_failed"),
                   {{QStringLiteral("keys"), QString::number(keys.size())}, {QStringLiteral("secure"), Log::flag(secure)}});
        m_hooks.pasteBoxTakeFailed(keys);
    }
    refreshLook();
}

bool BarCoordinator::inputMethodNeedsWarmUp(const QString& sourceID) {
    return !sourceID.isEmpty() && !sourceID.startsWith(Platform::kKeyboardLayoutPrefix) &&
           !Platform::inputSources().contextReadyOnFocus();
}

std::optional<KeyEvent> BarCoordinator::firstQueuedKey() {
    return withKeyState([](KeyTapState& s) -> std::optional<KeyEvent> {
        if (s.queue.empty()) return std::nullopt;
        return s.queue.front();
    });
}

void BarCoordinator::dropFirstQueued(const KeyEvent& key) {
    withKeyState([&](KeyTapState& s) {
        if (!s.queue.empty() && s.queue.front() == key) s.queue.erase(s.queue.begin());
    });
}

void BarCoordinator::replayWhenInputMethodReady(double start, int tries,
                                                std::function<void(BarCoordinator&, const QString&)> done) {
    const std::optional<KeyEvent> first = firstQueuedKey();
    const QString sourceID = Platform::inputSources().currentSourceID();
    const std::optional<BarPanel::FieldSnapshot> snapshot = m_panel->fieldSnapshot();
    if (!first || !snapshot || !replayIntoBar(*first)) {
        done(*this, QStringLiteral("skip"));
        return;
    }
    later(kProbeCheck, [start, tries, done, key = *first, sourceID, since = *snapshot](BarCoordinator& self) {
        auto finish = [&](const QString& result) {
            Log::event(QStringLiteral("ime_warm"), {{QStringLiteral("result"), result},
                                                    {QStringLiteral("tries"), QString::number(tries)},
                                                    {QStringLiteral("ms"), Log::ms(start)}});
            done(self, result);
        };
        const bool secure = Filler::focusIsSecure();
        if (secure || !self.m_resident || !self.panelVisible() || !self.panelKey()) {
            self.m_panel->retractProbe(since);
            finish(secure ? QStringLiteral("secure") : QStringLiteral("gone"));
            return;
        }
        const std::optional<BarPanel::FieldSnapshot> now = self.m_panel->fieldSnapshot();
        if (self.m_panel->isComposing() || (now && now->text == since.text)) {
            // The method opened a composition with the letter, or took it
            // without changing the text: it is awake, and the letter is in.
            const QString result = self.m_panel->isComposing() ? QStringLiteral("ready") : QStringLiteral("taken");
            self.m_imeWarmedSources.insert(sourceID);
            self.dropFirstQueued(key);
            finish(result);
            return;
        }
        // The letter went in as plain text.
        const bool warmed = self.m_imeWarmedSources.contains(sourceID);
        const double limit = warmed ? kWarmedLimit : kProbeLimit;
        if (Platform::clock().monotonic() - start < limit && self.m_panel->undoOneTyped(since)) {
            self.later(kProbeAgain, [start, tries, done](BarCoordinator& again) {
                again.replayWhenInputMethodReady(start, tries + 1, done);
            });
            return;
        }
        // Given up: the plain letter stays where it went.
        self.dropFirstQueued(key);
        finish(warmed ? QStringLiteral("english") : QStringLiteral("timeout"));
    });
}

bool BarCoordinator::replaysThroughInputMethod() const {
    // Through the input method where one composes and posted keys reach it:
    // handed straight to the bar's text, the key would go round it.
    const QString sourceID = Platform::inputSources().currentSourceID();
    const bool composes = !sourceID.isEmpty() && !sourceID.startsWith(Platform::kKeyboardLayoutPrefix);
    return composes && Platform::inputSources().postedKeysReachInputMethod() && panelKey();
}

bool BarCoordinator::replayIntoBar(const KeyEvent& key) {
    if (replaysThroughInputMethod()) {
        KeyTap::repostTagged(key);
        return true;
    }
    return m_panel->deliverKey(key);
}

void BarCoordinator::finishTake(bool ready, const std::shared_ptr<Take>& take) {
    const std::vector<KeyEvent> keys = endTake();
    if (take->probe) {
        m_model.coveringProbe = false;
        Q_EMIT m_model.presentationChanged();
    }

    const bool secure = Filler::focusIsSecure();
    if (ready && !secure) {
        for (const KeyEvent& key : keys)
            replayIntoBar(key);
        const qint32 self = Platform::workspace().currentProcessID();
        const auto front = Platform::workspace().frontmostApplication();
        const QString dest = take->destination == 0 ? QStringLiteral("zero")
                             : m_target.app && take->destination == m_target.app->pid ? QStringLiteral("target")
                                                                                      : QStringLiteral("other");
        Log::event(QStringLiteral("keyboard_taken"),
                   {{QStringLiteral("by"), QStringLiteral("typing")},
                    {QStringLiteral("keys"), QString::number(keys.size())},
                    {QStringLiteral("ms"), Log::ms(take->start)},
                    {QStringLiteral("ime"), linkName(take->link)},
                    {QStringLiteral("ime_wait"), QString::number(take->linkWaits)},
                    {QStringLiteral("ime_warm"), take->warmUp},
                    {QStringLiteral("active"), Log::flag(front && front->pid == self)},
                    {QStringLiteral("was_active"), Log::flag(take->wasActive)},
                    // Truncated to whole milliseconds; the nudge keeps a time
                    // difference such as 0.35 - 0.1 from reading 249.
                    {QStringLiteral("settle_ms"), QString::number(qint64(take->settle * 1000 + 1e-6))},
                    {QStringLiteral("dest"), dest},
                    {QStringLiteral("into"), QStringLiteral("bar")}});
    } else {
        Log::event(QStringLiteral("keyboard_take_failed"),
                   {{QStringLiteral("keys"), QString::number(keys.size())}, {QStringLiteral("secure"), Log::flag(secure)}});
        if (secure) {
            m_target.focus = Filler::FocusKind::secure;
            m_armed = false;
            orderOut();
            syncKeyState();
        }
        if (panelKey())
            giveKeyboardBack(false, [keys](std::optional<BarPanel::Handback>) { repostAll(keys); });
        else
            repostAll(keys);
    }
    refreshLook();
}

void BarCoordinator::giveKeyboardBack(bool dimmed, std::function<void(std::optional<BarPanel::Handback>)> then) {
    m_handingBack = true;
    syncKeyState();
    m_keyboardMovedAt = Platform::clock().monotonic();
    std::weak_ptr<BarCoordinator*> weak = m_self;
    m_panel->releaseKeyboard(Filler::window(m_target), dimmed,
                             [weak, then = std::move(then)](std::optional<BarPanel::Handback> way) {
                                 auto alive = weak.lock();
                                 if (!alive || !*alive) return;
                                 BarCoordinator& self = **alive;
                                 self.m_handingBack = false;
                                 self.syncKeyState();
                                 self.m_keyboardMovedAt = Platform::clock().monotonic();
                                 if (then) then(way);
                                 self.refreshLook();
                                 self.replayQueuedAfterHandback();
                             });
}

void BarCoordinator::handKeyToApp(const KeyEvent& key) {
    auto deliver = [key](BarCoordinator& self) {
        if (self.panelVisible()) self.m_panel->bringToFront();
        if (self.panelKey()) {
            Log::event(QStringLiteral("key_to_app_dropped"));
            return;
        }
        KeyTap::repostTagged(key);
        self.followSoon();
    };
    if (!panelKey()) {
        deliver(*this);
        return;
    }
    std::weak_ptr<BarCoordinator*> weak = m_self;
    giveKeyboardBack(false, [weak, deliver](std::optional<BarPanel::Handback>) {
        if (auto alive = weak.lock(); alive && *alive) deliver(**alive);
    });
}

void BarCoordinator::keepKeyboardAway() {
    if (!panelKey()) return;
    Log::event(QStringLiteral("keyboard_still_ours"));
    orderOut();
    m_keptAway = true;
}

void BarCoordinator::replayQueuedAfterHandback() {
    if (m_takingKeyboard) return;
    syncKeyState();
    std::vector<KeyEvent> keys;
    withKeyState([&](KeyTapState& s) {
        keys.assign(s.queue.begin(), s.queue.end());
        s.queue.clear();
        s.switching = false;
        s.switchingSince.reset();
    });
    for (const KeyEvent& key : keys) {
        const KeyRouting::Decision decision =
            withKeyState([&](KeyTapState& s) { return KeyRouting::decide(key, 0, s, true); });
        if (decision.swallow) {
            perform(decision.action, 0);
            continue;
        }
        if (panelKey() && replayIntoBar(key)) continue;
        KeyTap::repostTagged(key);
        perform(decision.action, 0);
    }
}

void BarCoordinator::flushHeldKeys() {
    const bool any = withKeyState([](KeyTapState& s) {
        if (s.heldWhileBusy.empty()) return false;
        s.queue.insert(s.queue.end(), s.heldWhileBusy.begin(), s.heldWhileBusy.end());
        s.heldWhileBusy.clear();
        s.switching = true;
        return true;
    });
    if (!any) return;
    if (m_resident && (panelVisible() || m_armed))
        takeKeyboardForTyping(0);
    else
        replayQueuedAfterHandback();
}

void BarCoordinator::afterReturnPassed() {
    followSoon();
    const Filler::Target passedTo = m_target;
    later(kFocusCheckDelay, [passedTo](BarCoordinator& self) {
        if (focusStillOn(passedTo)) return;
        self.withKeyState([](KeyTapState& s) {
            s.returnPass.armed = false;
            s.returnPass.lastPassed.reset();
        });
    });
}
