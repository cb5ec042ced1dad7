#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "Foundation/Scheduler.h"
#include "Foundation/Clock.h"
#include "Platform/Workspace.h"
#include "Zephlet/Bar/BarPanel.h"
#include "Zephlet/Bar/FocusWatcher.h"
#include "Zephlet/Bar/Resident.h"
#include "Zephlet/Core/HotKey.h"
#include "Zephlet/Keys/Filler.h"
#include "Zephlet/Keys/FillerTarget.h"
#include "Zephlet/Keys/KeyRouting.h"
#include "Zephlet/Keys/KeyTap.h"
#include "Zephlet/Keys/KeyTapState.h"

class InputModel;
class SingleLineMode;

// The bar coordination: resident mode, the focus it follows, the key tap's
// state and the actions the tap decides, and showing the bar at the field
// it serves. One lives in the application delegate. Main thread only,
// except the key tap's callback (its own thread), which only decides under
// the key state's lock and posts every effect to the main loop.
//
// Split by concern: BarCoordinator.cpp (state, key-state sync, actions),
// +Resident (the mode's switch), +Evaluate (the focus evaluation and the
// collapses), +Show (revealing and following the bar), +Keyboard (moving
// the keyboard between the application and the bar). The single-line mode
// is a part of its own (SingleLineMode) that works on the coordinator's
// state.
class BarCoordinator final : public QObject {
public:
    // What the coordinator needs from the rest of the program; each has a
    // harmless default.
    struct Hooks {
        std::function<void()> syncToneHotKey = [] {};
        // The next-tone hot key when its registration holds one.
        std::function<std::optional<KeyCombo>()> toneHotKey = [] { return std::nullopt; };
        std::function<bool()> toneMenuOpen = [] { return false; };
        std::function<bool()> watchPickerOpen = [] { return false; };
        // One of this program's windows other than the bar and the paste box
        // is key, or a selection overlay shows.
        std::function<bool()> ownWindowActive = [] { return false; };
        std::function<void()> statusMenuChanged = [] {};
        std::function<void(const QString& text, const QString& snapshotName)> notice = [](const QString&,
                                                                                         const QString&) {};
        // Debug snapshots of the bar's state and window.
        std::function<void(const QString& name)> saveState = [](const QString&) {};
        std::function<void(const QString& name, double after)> saveWindow = [](const QString&, double) {};
        std::function<bool()> snapshotActive = [] { return false; };
        // The paste box, where one exists.
        std::function<bool()> pasteBoxShown = [] { return false; };
        std::function<bool()> pasteBoxKey = [] { return false; };
        std::function<bool()> pasteBoxMeasured = [] { return false; };
        // The box went down for a move of its window while it held the
        // keyboard, and comes back with it once measured at the new place.
        std::function<bool()> pasteBoxReturning = [] { return false; };
        std::function<void(const QString& why)> leavePasteBox = [](const QString&) {};
        // Arming a field in the two-layer mode leaves any paste-box session.
        std::function<void(const Filler::Target&)> pasteBoxArmed = [](const Filler::Target&) {};
        std::function<void()> pasteBoxCollapse = [] {};
        // The box is shown, holds text or composes: the idle collapse waits.
        std::function<bool()> pasteBoxTyping = [] { return false; };
        // The keyboard take's side of the box: make it key (with its
        // input-method warm-up), type one waiting key into it, or give the
        // waiting keys back to the chat application when it never became key.
        std::function<void()> pasteBoxTakeKeyboard = [] {};
        std::function<bool(const Platform::KeyEvent&)> pasteBoxDeliver = [](const Platform::KeyEvent&) { return false; };
        std::function<void(const std::vector<Platform::KeyEvent>&)> pasteBoxTakeFailed =
            [](const std::vector<Platform::KeyEvent>&) {};
        // Offers a reveal to the paste box; true when it took it.
        std::function<bool(const QString& reason)> revealPasteBox = [](const QString&) { return false; };
        // A Return the tap let through to `pid` (the paste box listens).
        std::function<void(qint32 pid)> returnPassedToApp = [](qint32) {};
        // Offers a commit to the paste box; true when it took the text.
        std::function<bool(const QString& text)> pasteBoxCommit = [](const QString&) { return false; };
        // After every fill, with the method's name ("direct", "paste", "copyOnly", "none").
        std::function<void(const QString& method)> filled = [](const QString&) {};
        // Whether a built-in paste-box profile exists for an application (the
        // screen-recording hint and the input-box measuring need one).
        std::function<bool(const QString& bundleID)> hasPasteBoxProfile = [](const QString&) { return false; };
        // Asks for the screen-recording permission for the named application.
        std::function<void(const QString& appName)> askScreenPermission = [](const QString&) {};
    };

    // Seconds: a switch hanging longer is broken by the next sync; the idle
    // time before the bar collapses; the keyboard counts as just moved.
    static constexpr double kStuckSwitch = 0.5;
    // How long after the hot key was handled the keys the tap held after
    // it are looked at once more (a tap that saw the hot key late).
    static constexpr double kLateHotKey = 0.15;
    static constexpr double kIdleCollapse = 3.0;
    static constexpr double kJustMoved = 0.5;
    static constexpr double kWokenBrowserGrace = 8.0;

    BarCoordinator(InputModel& model, Hooks hooks);
    ~BarCoordinator() override;

    // The bar's window; syncs do nothing until there is one.
    void setPanel(std::unique_ptr<BarPanel> panel);
    BarPanel* panel() const { return m_panel.get(); }
    InputModel& model() { return m_model; }
    FocusWatcher& watcher() { return m_watcher; }
    KeyTap* keyTap() const { return m_keyTap.get(); }

    // --- Resident mode ---
    bool resident() const { return m_resident; }
    // Stores the value under "residentWasOn", syncs and refreshes the menu.
    void setResident(bool on);
    Resident::HotKeyAction hotKeyAction() const;
    void toggle();
    // The bar keeps out of terminals: said and logged ("blocked_terminal").
    void noticeTerminal(const Filler::Target& target);
    void turnOnResident(std::optional<qint32> front, Resident::Trigger trigger, bool announce);
    // Switches resident mode off.
    void hide();
    void autoEnableResidentForOnboarding();
    void resumeResidentAtLaunch(bool wasOn, bool afterScreenPermission = false);
    // The notice that the bar now serves that application.
    QString summonedNotice(const std::optional<QString>& appName) const;

    // --- The focus ---
    std::optional<Filler::Target> evaluate(Resident::Trigger trigger);
    void collapse(const QString& why);
    void collapseIfIdle();
    void showIfCannotRoute();

    // --- Showing and following ---
    void reveal(const QString& reason);
    void followCaret();
    void followSoon();
    void refreshLook();
    void measureInputBox();
    void updateScreenHint();
    void screenHintClicked();
    void wakeAccessibility(const std::optional<Platform::RunningApplication>& app);
    void sleepBrowserAccessibility(const QString& why);

    // --- Keys ---
    void setUpKeyTap();
    void syncKeyState();
    void perform(const KeyRouting::Action& action, std::int32_t destination);
    // A key typed inside the bar: true when it was handed to the application.
    bool routeBarKey(const Platform::KeyEvent& key);
    bool routingUsable() const;
    // The tap's verdict for one key-down (the tap's thread).
    bool tapKeyDown(const Platform::KeyEvent& key);

    // --- The keyboard between the application and the bar ---
    void takeKeyboardForTyping(std::int32_t destination);
    void flushHeldKeys();
    // The bar's hot key was handled: keys typed after it go into the bar
    // when it is armed for typing, else to the application, in order.
    void endHotKeyHold();
    void giveKeyboardBack(bool dimmed, std::function<void(std::optional<BarPanel::Handback>)> then);
    void handKeyToApp(const Platform::KeyEvent& key);
    void keepKeyboardAway();
    void replayQueuedAfterHandback();
    // Hides the bar for a paste that must not reach it, then runs `then`.
    void hideForPaste(std::function<void()> then);

    // --- Commit ---
    // Puts the bar's final text into the target field (the model's Return).
    void commit(const QString& text);
    // Return in an empty bar: passes one Return on to the application
    // under the return pass armed by the last fill.
    void passReturn();

    // --- Single-line mode (nothing switches it on; see SingleLineMode) ---
    SingleLineMode& single() { return *m_single; }
    void setSingle(bool on);

    // --- State the rest of the program reads or sets ---
    bool armed() const { return m_armed; }
    bool busy() const { return m_busy; }
    void setBusy(bool on);
    const Filler::Target& target() const { return m_target; }
    // The target's window was found elsewhere (the paste box re-reads it).
    void setTargetWindowRect(const QRectF& frame) { m_target.windowRect = frame; }
    bool singleActive() const;
    QDateTime lastActivity() const { return m_lastActivity; }
    void noteActivity() { m_lastActivity = Platform::clock().now(); }
    bool imeComposes() const { return m_imeComposes; }
    void setImeComposes(bool on);
    bool takingKeyboard() const { return m_takingKeyboard; }
    bool handingBack() const { return m_handingBack; }
    bool keptAway() const { return m_keptAway; }
    const QSet<qint32>& opaqueShownPids() const { return m_opaqueShownPids; }
    // Runs `work` with the key state under its lock (tests, and the parts
    // that arm the return pass).
    template <typename F>
    auto withKeyState(F&& work) {
        std::lock_guard lock(m_keyStateLock);
        return work(m_keyState);
    }

private:
    friend class SingleLineMode;
    struct Look {
        std::optional<qint32> pid;
        std::optional<Platform::AXElement> element;
        bool panelVisible = false;
    };

    bool panelVisible() const { return m_panel && m_panel->isVisible(); }
    bool panelKey() const { return m_panel && m_panel->isKey(); }
    void orderOut();
    void armFresh(const Filler::Target& captured, bool sameApp, Resident::Trigger trigger, double start);
    QList<KeyCombo> hotKeysInForce() const;
    static void repostAll(const std::vector<Platform::KeyEvent>& keys);
    struct Take;
    struct Fill;
    void afterFill(const Fill& fill, const Filler::Filled& filled);
    void finishFill();
    void attempt(int n, const std::shared_ptr<Take>& take);
    // The same take with the paste box as the surface.
    std::shared_ptr<Take> beginTake(std::int32_t destination);
    std::vector<Platform::KeyEvent> takeQueuedKeys();
    std::vector<Platform::KeyEvent> endTake();
    void takeKeyboardIntoPasteBox(std::int32_t destination);
    void attemptPasteBox(int n, const std::shared_ptr<Take>& take);
    void finishPasteBoxTake(bool ready, const std::shared_ptr<Take>& take);
    // The input-method warm-up: the first queued letter goes into the bar
    // as a probe, checked 0.03 s later; `done` gets the result.
    void replayWhenInputMethodReady(double start, int tries,
                                    std::function<void(BarCoordinator&, const QString& result)> done);
    // Whether the selected input source may swallow or mangle the first
    // letter until it has answered one.
    static bool inputMethodNeedsWarmUp(const QString& sourceID);
    std::optional<Platform::KeyEvent> firstQueuedKey();
    // Removes the first queued key when it is still `key`.
    void dropFirstQueued(const Platform::KeyEvent& key);
    // One replayed key into the bar: through the input method when one
    // composes and posted keys reach it, else straight to the bar's text.
    bool replayIntoBar(const Platform::KeyEvent& key);
    // Whether keys replayed into the bar go round through the input method
    // (posted again) rather than straight into the bar's text.
    bool replaysThroughInputMethod() const;
    void finishTake(bool ready, const std::shared_ptr<Take>& take);
    void afterReturnPassed();
    void routeAroundSecureField(const QString& by);
    // Runs `work` on the main loop after `seconds` (the next turn for 0)
    // unless the coordinator is gone by then.
    void later(double seconds, std::function<void(BarCoordinator&)> work);

    InputModel& m_model;
    Hooks m_hooks;
    std::unique_ptr<BarPanel> m_panel;
    FocusWatcher m_watcher;

    // Resident mode and the bar.
    Filler::Target m_target;
    bool m_resident = false;
    bool m_armed = false;
    bool m_busy = false;
    QDateTime m_lastActivity;
    QSet<qint32> m_opaqueShownPids;
    std::optional<Look> m_lastLook;
    std::optional<QRectF> m_inputBoxWindow;
    QMap<qint32, bool> m_axWokenPids;
    QMap<qint32, Platform::AXElement> m_browserWoken;
    QMap<qint32, double> m_browserWokenAt;
    std::optional<qint32> m_screenHintPid;

    // Keys.
    std::unique_ptr<KeyTap> m_keyTap;
    mutable std::mutex m_keyStateLock;
    KeyTapState m_keyState;
    bool m_takingKeyboard = false;
    bool m_handingBack = false;
    double m_keyboardMovedAt = -1e9;
    std::optional<qint64> m_lastPasteboardChange;
    bool m_pasteboardHasText = true;
    bool m_keptAway = false;
    bool m_imeComposes = false;
    // Input sources whose input method has answered a warm-up probe.
    QSet<QString> m_imeWarmedSources;
    // Lets work posted from the tap's thread and delayed work find out that
    // the coordinator is gone.
    std::shared_ptr<BarCoordinator*> m_self;
    std::unique_ptr<SingleLineMode> m_single;
};
