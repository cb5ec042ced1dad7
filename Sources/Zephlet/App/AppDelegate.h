#pragma once

#include <QDateTime>
#include <QMenu>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSet>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Foundation/Scheduler.h"
#include "Platform/Subscription.h"
#include "Zephlet/App/ApplicationDelegate.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/HotKey.h"
#include "Zephlet/Core/DefaultHotKeys.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Keys/FillerTarget.h"
#include "Zephlet/Keys/KeyTap.h"
#include "Zephlet/Keys/KeyTapState.h"
#include "Zephlet/Settings/SettingsTab.h"
#include "Zephlet/Settings/StatusMenu.h"
#include "Zephlet/Tone/ToneHotKeyRegistration.h"
#include "Zephlet/Keys/HotKeyFallback.h"
#include "Zephlet/Views/NoticeHUD.h"

class CaretMarker;
class InputPanel;
class PasteBoxSession;
class Prefs;
class VoiceController;
class WatchController;
namespace Platform {
class Pasteboard;
}

// The one application delegate: it builds and wires every part of the
// program at launch, owns the typing side (the bar's model and window, the
// notice panel, the focus watcher, the caret marker, the key tap and its
// state, the status menu and the controllers made on first use) and has
// the last word at quit.
class AppDelegate final : public QObject, public ApplicationDelegate {
public:
    // What the launch sequence calls in other parts, each defaulting to the
    // real call; tests replace them to watch the order.
    struct Hooks {
        std::function<bool(bool debugLaunch)> startupShouldContinue;
        std::function<void()> treatSIGTERMAsQuit;
        std::function<void()> migrateFromLoginItem;
        std::function<void()> installEditMenu;
        std::function<std::unique_ptr<StatusMenu>(StatusMenu::Actions)> makeStatusMenu;
        std::function<void()> onboardingStartIfNeeded;
        std::function<void()> showOnboarding; // at its first step
        std::function<void()> startAnalytics;
        std::function<void()> defaultOnForNewUser;
        std::function<void()> resumeScreenTranslation;
        std::function<void()> beginScreenTranslation;
        std::function<void(Platform::Pasteboard&)> translateClipboardImage;
        std::function<std::optional<SettingsTab>()> takeReopenSettingsTab;
        std::function<void(std::optional<SettingsTab>)> showSettings;
        std::function<void()> showOnlineChoice;
        std::function<bool()> ocrNeedsWarmUp;
        std::function<void()> ocrWarmUp;
        std::function<void()> terminate; // the application's quit path
        // Pops a menu up at a point of a view and returns when it closes.
        std::function<void(QMenu& menu, QWidget& view, QPoint at)> popUpMenu;

        static Hooks real();
    };

    explicit AppDelegate(Hooks hooks = Hooks::real(), Prefs* prefs = nullptr);
    ~AppDelegate() override;

    // ApplicationDelegate
    void applicationDidFinishLaunching() override;
    TerminateReply applicationShouldTerminate() override;
    void applicationWillTerminate() override;

    // The notice for settings that were reset or cannot be saved.
    static QString settingsTroubleText(Defaults::Trouble trouble);
    // The notice for hot keys that changed: defaults retired at load, then
    // those the launch moved; empty when none did.
    static QString hotKeyNotice(QList<DefaultHotKeys::Retired> retired, QList<HotKeyFallback::Move> moves);

    // The Accessibility-trust poll: every 2 s until trust is granted.
    void watchTrustUntilGranted();
    // Trusted when events may be posted and other applications' fields are
    // not read, or else when the process is trusted for Accessibility.
    static bool trusted();

    // The debug switches; the last step of the launch.
    void runDebugArguments();

    // Bar coordination (resident mode, the focus, the key tap): the
    // coordinator's, reached through the delegate as the rest of the
    // program knows it.
    BarCoordinator& bar() { return *m_bar; }
    using HotKeyAction = Resident::HotKeyAction;
    std::optional<Filler::Target> evaluate(Resident::Trigger trigger);
    HotKeyAction hotKeyAction() const;
    void toggle();
    void hide();
    void reveal(const QString& reason);
    void collapse(const QString& reason);
    void refreshLook();
    void syncKeyState();
    void commit(const QString& text);
    void passReturn();
    void screenHintClicked();
    // The screen hot key, the status menu's item and "--screen": the bar
    // goes, the selection opens, and the text recogniser starts loading
    // meanwhile, so the first translation does not wait for it.
    void beginScreenTranslation();
    void resumeResidentAtLaunch();
    void autoEnableResidentForOnboarding();
    void setUpKeyTap();
    void sleepBrowserAccessibility(const QString& reason);
    bool resident() const { return m_bar->resident(); }
    // Also stores the value under "residentWasOn".
    void setResident(bool on);

    // Watch and voice, made on first use.
    WatchController& watch();
    VoiceController& voice();
    bool watchMade() const { return m_watch != nullptr; }
    bool voiceMade() const { return m_voice != nullptr; }
    void applyWatchEnabled();
    void applyVoiceEnabled();
    bool barForVoice();

    // Tone controls at the bar.
    void syncToneHotKey();
    std::optional<KeyCombo> toneKeyHint() const;
    void nextToneByHotKey();
    void showToneMenu();
    void applyTone(Tone tone, const std::optional<QString>& bundleID, bool coalesce, const QString& by);
    bool toneMenuOpen() const { return m_toneMenuOpen; }
    QMenu* toneMenu() const { return m_toneMenu; }
    // Made on first use; no registration until the first sync.
    ToneHotKeyRegistration& toneHotKey();
    // "--tone-menu": the badge's menu for the front application, popped up
    // on its own at the middle of the main screen (saved as "tone-menu" in
    // a snapshot run). It shows the next-tone key whenever that key is on
    // and clashes with nothing, tones applying or not.
    void showToneMenuPreview();

    // What the launch made (tests and the views).
    InputModel& model() { return m_model; }
    InputPanel* panel() const { return m_panel; }
    NoticeHUD& notice() { return m_notice; }
    StatusMenu* statusMenu() const { return m_statusMenu.get(); }
    KeyTap* keyTap() const { return m_bar->keyTap(); }
    CaretMarker& caret() { return *m_caret; }
    bool residentWasOnAtLaunch() const { return m_residentWasOnAtLaunch; }
    bool imeComposes() const { return m_bar->imeComposes(); }
    QDateTime lastActivity() const { return m_bar->lastActivity(); }
    bool isPollingTrust() const { return m_trustPoll.isValid() && !m_trustPoll.isCancelled(); }
    // The paste box's session, made at start-up; its panel on first use.
    PasteBoxSession& pasteSession() { return *m_pasteSession; }

private:
    void wireInputBar();
    void watchInputSource();
    void buildStatusMenu();
    bool registerHotKeys(bool& screenResult, std::optional<bool>& watchResult);
    // Registers a hot key through HotKeyFallback; moved defaults are shown
    // together in one notice on the next turn.
    bool registerHotKey(HotKeyID id, HotKeyCenter::Action action, HotKeyCenter::Action release = {});
    // Shows the hot-key notice on the next turn, once every move is in.
    void postHotKeyNotice();
    void watchSnapshots();
    bool tonesApply() const;
    static bool composes(const QString& sourceID);
    BarCoordinator::Hooks barHooks();

    Hooks m_hooks;
    std::unique_ptr<StatusMenu> m_statusMenu;
    InputModel m_model;
    QPointer<InputPanel> m_panel;
    NoticeHUD m_notice;
    QList<HotKeyFallback::Move> m_movedHotKeys;
    QList<DefaultHotKeys::Retired> m_retiredHotKeys;
    Platform::TimerHandle m_snapshotDebounce;
    bool m_snapshotWatch = false;
    bool m_residentWasOnAtLaunch = false;
    std::unique_ptr<CaretMarker> m_caret;
    QList<QMetaObject::Connection> m_lookWatch;
    std::unique_ptr<WatchController> m_watch;
    std::unique_ptr<VoiceController> m_voice;
    Platform::Subscription m_inputSourceObserver;
    bool m_toneMenuOpen = false;
    QPointer<QMenu> m_toneMenu;
    std::unique_ptr<ToneHotKeyRegistration> m_toneHotKey;
    Platform::TimerHandle m_trustPoll;
    // Last: made once everything its hooks reach exists, gone first.
    std::unique_ptr<BarCoordinator> m_bar;
    // Made with the bar it reaches, gone before it.
    std::unique_ptr<PasteBoxSession> m_pasteSession;
};
