// Moving the keyboard between the application and the bar: taking it when
// the user starts typing in an armed field, giving it back, and delivering
// the keys that waited meanwhile, in order, to wherever they belong.
#include "Platform/Platform.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Keys/Filler.h"

using Platform::KeyEvent;

namespace {

// Attempts 0.01 s apart; a surface not ready at attempt 15 fails the take.
constexpr double kAttemptGap = 0.01;
constexpr int kLastAttempt = 15;
constexpr int kNudgeAttempt = 3;
constexpr double kFocusCheckDelay = 0.15;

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
    std::vector<KeyEvent> keys;
    withKeyState([&](KeyTapState& s) {
        keys.assign(s.queue.begin(), s.queue.end());
        s.queue.clear();
        s.switching = m_handingBack;
        s.switchingSince.reset();
    });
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
    if (!panelVisible()) reveal(QStringLiteral("typing"));
    if (!m_resident || !panelVisible()) {
        replayQueuedAfterHandback();
        return;
    }

    m_takingKeyboard = true;
    syncKeyState();
    auto take = std::make_shared<Take>();
    take->start = Platform::clock().monotonic();
    const auto front = Platform::workspace().frontmostApplication();
    take->wasActive = front && front->pid == Platform::workspace().currentProcessID();
    take->destination = destination;
    m_keyboardMovedAt = take->start;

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

void BarCoordinator::finishTake(bool ready, const std::shared_ptr<Take>& take) {
    std::vector<KeyEvent> keys;
    withKeyState([&](KeyTapState& s) {
        keys.assign(s.queue.begin(), s.queue.end());
        s.queue.clear();
        s.switching = m_handingBack;
        s.switchingSince.reset();
    });
    m_takingKeyboard = false;
    syncKeyState();

    const bool secure = Filler::focusIsSecure();
    if (ready && !secure) {
        for (const KeyEvent& key : keys)
            m_panel->deliverKey(key);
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
                    {QStringLiteral("settle_ms"), QString::number(qint64(take->settle * 1000))},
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
        if (panelKey() && m_panel->deliverKey(key)) continue;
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
