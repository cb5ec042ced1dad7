#include "Zephlet/App/AppDelegate.h"

#include <QMenu>

#include "Platform/Platform.h"
#include "Zephlet/App/DebugSwitches.h"
#include "Zephlet/Settings/SettingsDeps.h"
#include "Zephlet/Bar/InputPanelBar.h"
#include "Zephlet/App/ZephletApplication.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Core/DefaultHotKeys.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/InputBar/CaretMarker.h"
#include "Zephlet/InputBar/EditMenu.h"
#include "Zephlet/InputBar/InputBarView.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Keys/HotKeyCenter.h"
#include "Zephlet/Online/OnlineChoice.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/PasteBox/PasteBoxSession.h"
#include "Zephlet/Reading/OCRReading.h"
#include "Zephlet/Screen/ScreenTranslator.h"
#include "Zephlet/Settings/KeepAlive.h"
#include "Zephlet/Feedback/FeedbackWindow.h"
#include "Zephlet/Settings/Onboarding.h"
#include "Zephlet/Settings/SettingsView.h"
#include "Zephlet/Settings/SettingsWindowController.h"
#include "Zephlet/Stats/Analytics.h"
#include "Zephlet/Tone/ToneMenu.h"
#include "Zephlet/Views/Snapshot.h"
#include "Zephlet/Voice/VoiceController.h"
#include "Zephlet/Watch/WatchController.h"

namespace {

const QString kResidentWasOn = QStringLiteral("residentWasOn");
constexpr double kTrustPollSeconds = 2.0;
constexpr double kOCRWarmUpDelay = 5.0;
constexpr double kBarSnapshotSettle = 0.3;

} // namespace

AppDelegate::Hooks AppDelegate::Hooks::real() {
    Hooks h;
    h.startupShouldContinue = KeepAlive::startupShouldContinue;
    h.treatSIGTERMAsQuit = KeepAlive::treatSIGTERMAsQuit;
    h.migrateFromLoginItem = KeepAlive::migrateFromLoginItem;
    h.installEditMenu = EditMenu::install;
    h.makeStatusMenu = [](StatusMenu::Actions actions) { return std::make_unique<StatusMenu>(std::move(actions)); };
    h.onboardingStartIfNeeded = [] { Onboarding::shared().startIfNeeded(); };
    h.showOnboarding = [] { Onboarding::shared().show(Onboarding::Step::tryTranslate); };
    h.startAnalytics = [] { Analytics::shared().start(); };
    h.defaultOnForNewUser = KeepAlive::defaultOnForNewUser;
    h.resumeScreenTranslation = [] { ScreenTranslator::shared().resumeAfterPermissionIfNeeded(); };
    h.beginScreenTranslation = [] { ScreenTranslator::shared().begin(); };
    h.translateClipboardImage = [](Platform::Pasteboard& board) {
        ScreenTranslator::shared().translateClipboardImage(board);
    };
    h.takeReopenSettingsTab = [] {
        return KeepAlive::takeReopenSettingsTab(Defaults::standard(), Platform::clock().now());
    };
    h.showSettings = [](std::optional<SettingsTab> tab) { SettingsWindowController::shared().show(tab); };
    h.showOnlineChoice = [] { OnlineChoice::shared().show([] {}); };
    // No system model cache to look into here, so the launch warms
    // nothing: an engine starts in under a second in any process, and one
    // warmed at launch would hold 60 MiB at idle for reading nothing has
    // asked for. The first reader warms up instead, and engines rest after
    // a quiet spell (EngineRest).
    h.ocrNeedsWarmUp = [] { return false; };
    h.ocrWarmUp = [] { OCRReading::warmUp(); };
    h.terminate = ZephletApplication::terminateShared;
    h.popUpMenu = [](QMenu& menu, QWidget& view, QPoint at) { menu.exec(view.mapToGlobal(at)); };
    return h;
}

AppDelegate::AppDelegate(Hooks hooks, Prefs* prefs)
    : m_hooks(std::move(hooks)), m_model(prefs), m_caret(std::make_unique<CaretMarker>()),
      m_bar(std::make_unique<BarCoordinator>(m_model, barHooks())),
      m_pasteSession(std::make_unique<PasteBoxSession>(*m_bar, m_model, m_panel)) {}

AppDelegate::~AppDelegate() {
    SettingsDeps::delegateApplyWatch() = nullptr;
    SettingsDeps::delegateApplyVoice() = nullptr;
    m_pasteSession.reset();
    m_bar.reset();
    m_trustPoll.cancel();
    m_snapshotDebounce.cancel();
    for (const auto& c : m_lookWatch)
        QObject::disconnect(c);
    delete m_panel.data();
}

// Text typed into the paste box goes to its chat application (or the
// clipboard) before the program ends; nothing else holds the quit.
ApplicationDelegate::TerminateReply AppDelegate::applicationShouldTerminate() {
    m_pasteSession->handOverAtQuit();
    return TerminateReply::terminateNow;
}

bool AppDelegate::trusted() {
    const Platform::Permissions& p = Platform::permissions();
    return (p.canPostEvents() && !Filler::readsOtherApps) || p.accessibilityTrusted();
}

bool AppDelegate::composes(const QString& sourceID) {
    return !sourceID.isEmpty() && !sourceID.startsWith(Platform::kKeyboardLayoutPrefix);
}

QString AppDelegate::settingsTroubleText(Defaults::Trouble trouble) {
    switch (trouble) {
    case Defaults::Trouble::reset:
        return tr_("App", "settings.notice.reset", "设置文件已损坏或读不出，设置已恢复默认；原文件另存在同一文件夹");
    case Defaults::Trouble::cannotSave: break;
    }
    return tr_("App", "settings.notice.cannotSave", "设置存不下（磁盘满了或没有写入权限），改动只在这次运行中有效");
}

void AppDelegate::applicationDidFinishLaunching() {
    // 1. Debug flag: computed once, passed on, never stored.
    const QStringList arguments = LaunchArguments::current();
    const bool debugLaunch = DebugSwitches::isDebugLaunch(arguments);

    // 2. Single instance.
    if (!m_hooks.startupShouldContinue(debugLaunch)) {
        m_hooks.terminate();
        return;
    }
    // Settings that were reset at load, or that cannot be saved from now
    // on: the user hears of each once, from the copy that runs.
    Defaults::standard().onTrouble([weak = QPointer<AppDelegate>(this)](Defaults::Trouble trouble) {
        if (weak) weak->m_notice.show(settingsTroubleText(trouble));
    });

    // 3. The interface language the settings window compares against.
    (void)SettingsView::uiLanguageAtLaunch();

    // 4. Resident memory: read, then cleared until resident mode is on again.
    Defaults& defaults = Defaults::standard();
    m_residentWasOnAtLaunch = defaults.boolValue(kResidentWasOn).value_or(false);
    defaults.setBool(kResidentWasOn, false);

    // 5.
    m_hooks.treatSIGTERMAsQuit();
    if (!debugLaunch) m_hooks.migrateFromLoginItem();

    // 6.
    m_hooks.installEditMenu();

    // 7–10. The input bar, the input method, the focus watcher.
    wireInputBar();
    watchInputSource();
    QPointer<AppDelegate> weak = this;
    m_model.onCancel = [weak] {
        if (weak) weak->passReturn();
    };
    m_bar->watcher().onChange = [weak](Resident::Trigger trigger) {
        if (weak) (void)weak->evaluate(trigger);
    };

    // 11.
    buildStatusMenu();

    // 12.
    OnlineTranslation::shared().onWatchLimit = [weak] {
        if (weak) weak->watch().watchLimitReached();
    };

    // 13. Queries of other applications' interface elements are bounded
    // where they are made (0.5 s); nothing system-wide to set here.

    // 14–15. Hot keys. A default of an earlier version that gave way to
    // today's at load is told once, in one notice with any the desktop
    // moves now.
    m_retiredHotKeys = DefaultHotKeys::takeRetired(Defaults::standard());
    bool screenResult = false;
    std::optional<bool> watchResult;
    const bool barResult = registerHotKeys(screenResult, watchResult);
    if (!m_retiredHotKeys.isEmpty() && m_movedHotKeys.isEmpty()) postHotKeyNotice();
    applyVoiceEnabled();
    // The shortcuts tab's watch and voice switches act through here.
    SettingsDeps::delegateApplyWatch() = [weak] {
        if (weak) weak->applyWatchEnabled();
    };
    SettingsDeps::delegateApplyVoice() = [weak] {
        if (weak) weak->applyVoiceEnabled();
    };

    // 16–17. First run and statistics.
    Onboarding::shared().onReady = [weak, debugLaunch] {
        if (!weak) return;
        weak->autoEnableResidentForOnboarding();
        if (!debugLaunch) weak->m_hooks.defaultOnForNewUser();
    };
    if (!debugLaunch) {
        m_hooks.onboardingStartIfNeeded();
        m_hooks.startAnalytics();
    }

    // 18.
    Log::Fields fields{{QStringLiteral("trusted"), Log::flag(trusted())},
                       {QStringLiteral("hotkeys"), Log::flag(barResult) + QLatin1Char(',') + Log::flag(screenResult)},
                       {QStringLiteral("screen"), Log::flag(Platform::permissions().canCaptureScreen())},
                       {QStringLiteral("watch"), Log::flag(m_model.prefs().watchEnabled())}};
    if (watchResult) fields.insert(QStringLiteral("watch_hotkey"), Log::flag(*watchResult));
    Log::event(QStringLiteral("launch"), fields);

    // 19.
    watchTrustUntilGranted();

    // 20.
    if (!debugLaunch) {
        m_hooks.resumeScreenTranslation();
        // A hot key's grab hides the focus from some desktops' accessibility:
        // the field a hot key is pressed in must be known before.
        Platform::accessibility().followFocus();
        resumeResidentAtLaunch();
        if (auto tab = m_hooks.takeReopenSettingsTab()) m_hooks.showSettings(tab);
        if (m_hooks.ocrNeedsWarmUp()) {
            Log::event(QStringLiteral("ocr_warm_at_launch"));
            Platform::scheduler().after(kOCRWarmUpDelay, [weak] {
                if (weak) weak->m_hooks.ocrWarmUp();
            });
        }
    }

    // 21.
    if (Snapshot::directory()) watchSnapshots();

    // 22.
    runDebugArguments();
}

void AppDelegate::wireInputBar() {
    m_model.start();
    auto* view = new InputBarView(m_model);
    m_panel = new InputPanel(view);
    QPointer<AppDelegate> weak = this;
    m_panel->onEscape = [weak] {
        if (weak) weak->collapse(QStringLiteral("escape"));
    };
    m_panel->onKeyChange = [weak] {
        if (weak) weak->refreshLook();
    };
    m_panel->onDragged = [weak](std::optional<BarSpot> spot) {
        if (!weak) return;
        std::optional<QString> bundleID;
        if (const auto& app = weak->m_bar->target().app) bundleID = app->bundleID;
        weak->m_model.prefs().setBarSpot(spot, bundleID);
    };
    m_panel->dragAllowed = [weak](QPointF point) {
        if (!weak || weak->m_model.singleLayer) return true;
        for (const QRectF& excluded : weak->m_model.dragExcluded)
            if (excluded.contains(point)) return false;
        return true;
    };
    m_panel->onHover = [weak](bool hovering) {
        if (weak) weak->m_model.hovering = hovering;
    };
    m_model.onScreenHint = [weak] {
        if (weak) weak->screenHintClicked();
    };
    m_model.onToneBadge = [weak] {
        if (weak) weak->showToneMenu();
    };

    // The model publishes in the middle of its own updates; reactions wait
    // for the next turn of the main loop. Each observation delivers the
    // current value first, as a published value does.
    auto later = [weak](std::function<void(AppDelegate&)> work) {
        Platform::scheduler().post([weak, work = std::move(work)] {
            if (weak) work(*weak);
        });
    };
    later([](AppDelegate& d) { d.refreshLook(); });
    later([](AppDelegate& d) { d.syncKeyState(); });
    auto note = std::make_shared<QString>(m_model.filledNote());
    m_lookWatch.append(connect(&m_model, &InputModel::filledNoteChanged, this, [later, note](const QString& value) {
        if (value == *note) return;
        *note = value;
        later([](AppDelegate& d) { d.refreshLook(); });
    }));
    auto empty = std::make_shared<bool>(m_model.source().isEmpty());
    m_lookWatch.append(connect(&m_model, &InputModel::sourceChanged, this, [later, empty](const QString& source) {
        if (source.isEmpty() == *empty) return;
        *empty = source.isEmpty();
        later([](AppDelegate& d) { d.syncKeyState(); });
    }));
    m_lookWatch.append(connect(&m_model, &InputModel::sourceChanged, this, [later](const QString& source) {
        if (source.isEmpty()) return;
        later([](AppDelegate& d) { d.m_bar->noteActivity(); });
    }));

    // The settings the next-tone key depends on: a change while the bar is
    // shown takes effect at once.
    Prefs* prefs = &m_model.prefs();
    for (auto signal : {&Prefs::toneHotKeyChanged, &Prefs::toneHotKeyEnabledChanged, &Prefs::onlineTranslationChanged,
                        &Prefs::inputBarHotKeyChanged, &Prefs::screenHotKeyChanged, &Prefs::watchHotKeyChanged,
                        &Prefs::voiceHotKeyChanged})
        m_lookWatch.append(
            connect(prefs, signal, this, [later] { later([](AppDelegate& d) { d.syncToneHotKey(); }); }));

    m_model.onCommit = [weak](const QString& text) {
        if (weak) weak->commit(text);
    };
    m_bar->setPanel(std::make_unique<InputPanelBar>(m_panel, m_caret.get(), [weak](const Platform::KeyEvent& key) {
        return weak && weak->m_bar->routeBarKey(key);
    }));
    m_panel->decideHeight = 100;
    m_panel->followsCaret = !m_model.singleLayer;
}

void AppDelegate::watchInputSource() {
    m_bar->setImeComposes(composes(Platform::inputSources().currentSourceID()));
    QPointer<AppDelegate> weak = this;
    m_inputSourceObserver = Platform::inputSources().onChange([weak] {
        if (weak) weak->m_bar->setImeComposes(composes(Platform::inputSources().currentSourceID()));
    });
}

void AppDelegate::buildStatusMenu() {
    QPointer<AppDelegate> weak = this;
    StatusMenu::Actions actions;
    actions.openInputBar = [weak] {
        if (!weak) return;
        if (weak->resident())
            weak->hide();
        else
            weak->toggle();
    };
    actions.isEnabled = [weak] { return weak && weak->resident(); };
    actions.openScreenTranslate = [weak] {
        if (weak) weak->beginScreenTranslation();
    };
    actions.openSettings = [weak] {
        if (weak) weak->m_hooks.showSettings(std::nullopt);
    };
    actions.toggleWatch = [weak] {
        if (weak) weak->watch().toggle();
    };
    actions.isWatching = [weak] {
        if (!weak) return false;
        const WatchController::State s = weak->watch().state();
        return s == WatchController::State::watching || s == WatchController::State::hidden;
    };
    actions.tone = [weak]() -> std::optional<StatusMenu::ToneState> {
        if (!weak) return std::nullopt;
        const auto line = weak->m_model.statusMenuTone();
        if (!line) return std::nullopt;
        const auto& [bundleID, appName, tone] = *line;
        return StatusMenu::ToneState{tone, bundleID, ToneMenu::footnote(bundleID, appName.value_or(QString())),
                                     weak->toneKeyHint()};
    };
    actions.chooseTone = [weak](Tone tone, std::optional<QString> bundleID) {
        if (weak) weak->applyTone(tone, bundleID, false, QStringLiteral("status_menu"));
    };
    actions.translateClipboardImage = [weak] {
        if (weak) weak->m_hooks.translateClipboardImage(Platform::pasteboards().general());
    };
    actions.openFirstRunAccessibility = [] { Onboarding::shared().show(Onboarding::Step::accessibility); };
    actions.sendFeedback = [] { FeedbackWindow::shared().show(); };
    m_statusMenu = m_hooks.makeStatusMenu(std::move(actions));
}

bool AppDelegate::registerHotKeys(bool& screenResult, std::optional<bool>& watchResult) {
    Prefs& prefs = m_model.prefs();
    QPointer<AppDelegate> weak = this;
    const bool bar = registerHotKey(HotKeyID::inputBar, [weak] {
        if (weak) weak->toggle();
    });
    screenResult = registerHotKey(HotKeyID::screenTranslate, [weak] {
        if (weak) weak->beginScreenTranslation();
    });
    if (prefs.watchEnabled()) {
        watchResult = registerHotKey(HotKeyID::watch, [weak] {
            if (weak) weak->watch().toggle();
        });
    }
    return bar;
}

void AppDelegate::beginScreenTranslation() {
    if (m_panel) m_panel->orderOut();
    m_hooks.beginScreenTranslation();
    // Queued behind the overlay's own work: the engine loads on the
    // reading thread while the user is still selecting.
    m_hooks.ocrWarmUp();
}

bool AppDelegate::registerHotKey(HotKeyID id, HotKeyCenter::Action action, HotKeyCenter::Action release) {
    QPointer<AppDelegate> weak = this;
    return HotKeyFallback::registerHotKey(
        id, m_model.prefs(), std::move(action), std::move(release), [weak](const HotKeyFallback::Move& move) {
            if (!weak) return;
            weak->m_movedHotKeys.append(move);
            if (weak->m_movedHotKeys.size() > 1) return; // the notice is on its way
            weak->postHotKeyNotice();
        });
}

QString AppDelegate::hotKeyNotice(QList<DefaultHotKeys::Retired> retired, QList<HotKeyFallback::Move> moves) {
    // A retired default whose replacement the desktop then took is told as
    // the one step the user sees: from the key they knew to the one in force.
    for (DefaultHotKeys::Retired& r : retired) {
        for (auto it = moves.begin(); it != moves.end();) {
            if (it->id == r.id && it->from.keyCode == r.to.keyCode && it->from.modifiers == r.to.modifiers) {
                r.to = it->to;
                it = moves.erase(it);
            } else {
                ++it;
            }
        }
    }
    QStringList parts;
    for (const DefaultHotKeys::Retired& r : retired)
        parts.append(tr_("App", "hotkey.notice.retired", "Zephlet 的快捷键 %1 已改为 %2（%1 归应用程序或桌面自己使用）")
                         .arg(r.from.displayString(), r.to.displayString()));
    if (!moves.isEmpty()) parts.append(HotKeyFallback::notice(moves));
    return parts.join(QStringLiteral("; "));
}

void AppDelegate::postHotKeyNotice() {
    QPointer<AppDelegate> weak = this;
    Platform::scheduler().post([weak] {
        if (!weak) return;
        const QString text = hotKeyNotice(weak->m_retiredHotKeys, weak->m_movedHotKeys);
        weak->m_retiredHotKeys.clear();
        weak->m_movedHotKeys.clear();
        if (!text.isEmpty()) weak->m_notice.show(text);
    });
}

void AppDelegate::watchTrustUntilGranted() {
    if (trusted() || isPollingTrust()) return;
    QPointer<AppDelegate> weak = this;
    m_trustPoll = Platform::scheduler().every(kTrustPollSeconds, [weak] {
        if (!weak || !trusted()) return;
        weak->m_trustPoll.cancel();
        Log::event(QStringLiteral("trust_granted"));
        if (weak->m_statusMenu) weak->m_statusMenu->refresh();
        if (weak->resident()) {
            weak->setUpKeyTap();
            if (weak->keyTap()) weak->keyTap()->switchOn();
        }
    });
}

void AppDelegate::watchSnapshots() {
    // The bar is saved once its translation and back-translation have held
    // still for 0.3 s, and never for an empty translation.
    m_snapshotWatch = true;
    QPointer<AppDelegate> weak = this;
    auto settle = [weak] {
        if (!weak) return;
        weak->m_snapshotDebounce.cancel();
        weak->m_snapshotDebounce = Platform::scheduler().after(kBarSnapshotSettle, [weak] {
            if (!weak || weak->m_model.translation().isEmpty()) return;
            Snapshot::save(weak->m_panel, QStringLiteral("inputbar"), 0.1);
        });
    };
    m_lookWatch.append(connect(&m_model, &InputModel::translationChanged, this, settle));
    m_lookWatch.append(connect(&m_model, &InputModel::backTranslationChanged, this, settle));
    settle();
}

void AppDelegate::applicationWillTerminate() { sleepBrowserAccessibility(QStringLiteral("quit")); }
