#include "Zephlet/Bar/BarCoordinator.h"

#include <algorithm>

#include "Zephlet/Bar/SingleLineMode.h"

#include "Platform/Platform.h"
#include "Platform/PasteboardRead.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Keys/Filler.h"

using KeyRouting::Action;
using Platform::KeyEvent;

namespace {
} // namespace

BarCoordinator::BarCoordinator(InputModel& model, Hooks hooks)
    : m_model(model), m_hooks(std::move(hooks)), m_self(std::make_shared<BarCoordinator*>(this)),
      m_single(std::make_unique<SingleLineMode>(*this)) {}

BarCoordinator::~BarCoordinator() {
    // The tap's thread ends first: its callback reaches into the key state.
    m_keyTap.reset();
    m_watcher.stop();
    *m_self = nullptr;
}

bool BarCoordinator::singleActive() const { return m_single && m_single->active(); }

void BarCoordinator::setSingle(bool on) { m_single->setSingle(on); }

void BarCoordinator::setPanel(std::unique_ptr<BarPanel> panel) { m_panel = std::move(panel); }

void BarCoordinator::later(double seconds, std::function<void(BarCoordinator&)> work) {
    std::weak_ptr<BarCoordinator*> weak = m_self;
    auto run = [weak, work = std::move(work)] {
        if (auto self = weak.lock(); self && *self) work(**self);
    };
    if (seconds <= 0)
        Platform::scheduler().post(std::move(run));
    else
        Platform::scheduler().after(seconds, std::move(run));
}

void BarCoordinator::setBusy(bool on) {
    m_busy = on;
    syncKeyState();
}

void BarCoordinator::setImeComposes(bool on) {
    m_imeComposes = on;
    syncKeyState();
}

void BarCoordinator::orderOut() {
    if (!m_panel) return;
    m_panel->orderOut();
    // The tap must see the bar gone before the next key.
    syncKeyState();
}

// ---- Key tap ----

void BarCoordinator::setUpKeyTap() {
    if (m_keyTap || m_hooks.snapshotActive()) return;
    const Platform::Permissions& permissions = Platform::permissions();
    const bool mayPost = !Filler::readsOtherApps && permissions.canPostEvents();
    if (!permissions.accessibilityTrusted() && !mayPost) return;
    BarCoordinator* self = this; // the tap dies before the coordinator
    m_keyTap = KeyTap::make([self](const KeyEvent& key) { return self->tapKeyDown(key); });
    Log::event(QStringLiteral("keytap"), {{QStringLiteral("ok"), Log::flag(m_keyTap != nullptr)},
                                          {QStringLiteral("listen"), Log::flag(permissions.accessibilityTrusted())},
                                          {QStringLiteral("post"), Log::flag(permissions.canPostEvents())}});
    // The tap is left disabled; resident mode switches it on.
}

bool BarCoordinator::tapKeyDown(const KeyEvent& key) {
    const std::int32_t destination = key.targetPid;
    KeyRouting::Decision decision;
    {
        std::lock_guard lock(m_keyStateLock);
        decision = KeyRouting::decide(key, destination, m_keyState, false);
    }
    std::weak_ptr<BarCoordinator*> weak = m_self;
    // Every effect runs on the main loop, in the order the keys came.
    if (decision.action.kind != Action::Case::none) {
        Platform::scheduler().post([weak, action = decision.action, destination] {
            if (auto self = weak.lock(); self && *self) (*self)->perform(action, destination);
        });
    }
    if (!decision.swallow && key.type == KeyEvent::Type::keyDown &&
        KeyRouting::kind(key.keyCode) == KeyRouting::Kind::returnKey) {
        Platform::scheduler().post([weak, destination] {
            if (auto self = weak.lock(); self && *self) (*self)->m_hooks.returnPassedToApp(destination);
        });
    }
    return decision.swallow;
}

bool BarCoordinator::routingUsable() const {
    return m_keyTap && m_keyTap->isEnabled() && !Filler::secureInputPid();
}

QList<KeyCombo> BarCoordinator::hotKeysInForce() const {
    const Prefs& prefs = m_model.prefs();
    QList<KeyCombo> combos{prefs.inputBarHotKey(), prefs.screenHotKey()};
    if (prefs.watchEnabled()) combos.append(prefs.watchHotKey());
    if (prefs.voiceEnabled()) combos.append(prefs.voiceHotKey());
    if (auto tone = m_hooks.toneHotKey()) combos.append(*tone);
    return combos;
}

void BarCoordinator::syncKeyState() {
    if (!m_panel) return;
    m_hooks.syncToneHotKey();

    Platform::Pasteboard& board = Platform::pasteboards().general();
    const qint64 change = board.changeCount();
    if (change != m_lastPasteboardChange) {
        m_lastPasteboardChange = change;
        // Read without waiting on the clipboard's owner: a stopped or hung
        // one would hold this (and every key's routing) for seconds.
        std::weak_ptr<BarCoordinator*> weak = m_self;
        auto read = [weak, change](std::optional<Platform::PasteboardItems> items) {
            auto alive = weak.lock();
            if (!alive || !*alive || (*alive)->m_lastPasteboardChange != change) return;
            // Unreadable: as if it held text, which leaves a paste alone.
            const bool hasText = !items || std::any_of(items->cbegin(), items->cend(), [](const auto& item) {
                return item.contains(Platform::kPlainTextType);
            });
            (*alive)->m_pasteboardHasText = hasText;
            (*alive)->withKeyState([hasText](KeyTapState& s) { s.pasteboardHasText = hasText; });
        };
        Platform::readItems(board, Filler::kSaveDeadline, read);
    }

    const bool measured = m_hooks.pasteBoxMeasured();
    const bool boxShown = measured && m_hooks.pasteBoxShown();
    const bool boxKey = measured && m_hooks.pasteBoxKey();
    const bool visible = m_panel->isVisible();
    const bool active = m_resident && (visible || boxShown || m_armed) &&
                        m_target.focus != Filler::FocusKind::secure && !m_hooks.toneMenuOpen() &&
                        !m_hooks.watchPickerOpen();
    const auto front = Platform::workspace().frontmostApplication();
    const bool switching = m_takingKeyboard || m_handingBack;
    QList<KeyCombo> hotKeys = hotKeysInForce();
    const bool hasText = m_model.hasText();
    const double now = Platform::clock().monotonic();

    std::vector<KeyEvent> stuck;
    {
        std::lock_guard lock(m_keyStateLock);
        KeyTapState& s = m_keyState;
        if (!switching && s.switching && s.switchingSince && now - *s.switchingSince > kStuckSwitch) {
            // Copied out, so that the queue keeps its room for the tap.
            stuck.assign(s.queue.begin(), s.queue.end());
            s.queue.clear();
            s.switching = false;
            s.switchingSince.reset();
        }
        s.active = active;
        s.barShown = visible || boxShown;
        s.barKey = m_panel->isKey() || boxKey;
        s.escapeToApp = boxShown && !boxKey;
        s.barHasText = hasText;
        s.targetPid = m_target.app ? m_target.app->pid : 0;
        s.frontPid = front ? front->pid : 0;
        s.terminal = Filler::isTerminal(m_target.app ? m_target.app->bundleID : std::nullopt);
        s.busy = m_busy;
        if (switching) s.switching = true;
        s.pasteboardHasText = m_pasteboardHasText;
        s.hotKeys.swap(hotKeys);
        s.barHotKey = m_model.prefs().inputBarHotKey();
        if (s.hotKeySince && now - *s.hotKeySince > KeyRouting::kHotKeyHold) {
            // Nobody ended the hold: the keys belong to the application.
            stuck.insert(stuck.end(), s.afterHotKey.begin(), s.afterHotKey.end());
            s.afterHotKey.clear();
            s.hotKeySince.reset();
        }
        s.single = singleActive();
        s.imeComposes = m_imeComposes;
        s.missPid = m_single->missPid();
    }
    if (!stuck.empty()) {
        repostAll(stuck);
        Log::event(QStringLiteral("keytap_switch_stuck"), {{QStringLiteral("keys"), QString::number(stuck.size())}});
    }
}

void BarCoordinator::repostAll(const std::vector<KeyEvent>& keys) {
    for (const KeyEvent& key : keys)
        KeyTap::repostTagged(key);
}

void BarCoordinator::perform(const Action& action, std::int32_t destination) {
    switch (action.kind) {
    case Action::Case::none: return;
    case Action::Case::follow:
        followSoon();
        if (singleActive()) later(0.06, [](BarCoordinator& self) { self.m_single->caretMoved(false); });
        return;
    case Action::Case::takeKeyboard: takeKeyboardForTyping(destination); return;
    case Action::Case::hide:
        if (m_resident) collapse(QStringLiteral("escape"));
        return;
    case Action::Case::returnPassed:
        Log::event(QStringLiteral("return_passed"),
                   {{QStringLiteral("app"), m_target.appName()}, {QStringLiteral("by"), QStringLiteral("direct")}});
        afterReturnPassed();
        return;
    case Action::Case::singleReturn:
    case Action::Case::singleReturnEcho:
    case Action::Case::singleTyped:
    case Action::Case::singleReturnPassed:
    case Action::Case::singleUndo:
    case Action::Case::singleEdited: m_single->perform(action); return;
    }
}

bool BarCoordinator::routeBarKey(const KeyEvent& key) {
    // While the keyboard moves into the bar, the keys typed before it got
    // there wait in the queue; one that reaches the bar's own window first
    // waits behind them, so the text comes out in the order it was typed.
    // (Keys replayed through an input method come back this way themselves.)
    if (m_takingKeyboard && !replaysThroughInputMethod()) {
        const bool queued = withKeyState([&](KeyTapState& s) {
            if (s.queue.empty()) return false;
            s.queue.push_back(key);
            return true;
        });
        if (queued) return true;
    }
    if (!m_resident || m_busy || m_hooks.toneMenuOpen() || !routingUsable()) return false;
    if (!panelKey() || m_panel->isComposing() || m_model.editingTranslation()) return false;
    const KeyRouting::Press press = KeyRouting::press(key);
    std::optional<BarPanel::CaretLines> lines;
    if (press.kind == KeyRouting::Kind::up || press.kind == KeyRouting::Kind::down) lines = m_panel->caretLines();
    const KeyRouting::State state{true,
                                  m_model.hasText(),
                                  true,
                                  false,
                                  lines ? lines->onFirstLine : true,
                                  lines ? lines->onLastLine : true};
    if (KeyRouting::route(press, state) != KeyRouting::Route::handToApp) return false;
    handKeyToApp(key);
    return true;
}

QString handbackName(BarPanel::Handback way) {
    switch (way) {
    case BarPanel::Handback::askApp: return QStringLiteral("askApp");
    case BarPanel::Handback::reorderNow: return QStringLiteral("reorderNow");
    case BarPanel::Handback::reorder: return QStringLiteral("reorder");
    }
    return {};
}
