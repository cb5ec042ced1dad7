#include "Zephlet/App/AppDelegate.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>

#include "Support/HotKeyPress.h"
#include "Support/SimTest.h"
#include "Support/TempDir.h"
#include "Zephlet/Core/DefaultHotKeys.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Keys/HotKeyCenter.h"
#include "Zephlet/Settings/KeepAlive.h"

namespace {

// Launches a delegate on the simulated desktop with every call into other
// parts recorded, in one list with the events logged.
class LaunchTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        m_savedDefaults = Defaults::setStandard(std::make_unique<Defaults>());
        prefs = std::make_unique<Prefs>(Defaults::standard());
        HotKeyCenter::shared().resetForTesting();
        Log::setSink([this](const QString& name, const Log::Fields& fields) {
            calls.append(QStringLiteral("log:") + name);
            events.append({name, fields});
        });
    }
    void TearDown() override {
        delegate.reset();
        time().runPending();
        Log::setSink(nullptr);
        LaunchArguments::setForTesting(std::nullopt);
        HotKeyCenter::shared().resetForTesting();
        prefs.reset();
        Defaults::setStandard(std::move(m_savedDefaults));
        SimTest::TearDown();
    }

    AppDelegate::Hooks hooks() {
        AppDelegate::Hooks h;
        auto note = [this](const char* name) { return [this, name] { calls.append(QString::fromLatin1(name)); }; };
        h.startupShouldContinue = [this](bool debug) {
            calls.append(QStringLiteral("startupShouldContinue debug=%1").arg(debug));
            return mayContinue;
        };
        h.treatSIGTERMAsQuit = note("treatSIGTERMAsQuit");
        h.migrateFromLoginItem = note("migrateFromLoginItem");
        h.installEditMenu = note("installEditMenu");
        h.makeStatusMenu = [this](StatusMenu::Actions a) -> std::unique_ptr<StatusMenu> {
            // What is in place when the menu is made.
            calls.append(QStringLiteral("makeStatusMenu panel=%1 residentWasOn=%2")
                             .arg(delegate->panel() != nullptr)
                             .arg(Defaults::standard().boolValue("residentWasOn").value_or(true)));
            actions = std::move(a);
            return nullptr;
        };
        h.onboardingStartIfNeeded = note("onboardingStartIfNeeded");
        h.showOnboarding = note("showOnboarding");
        h.startAnalytics = note("startAnalytics");
        h.defaultOnForNewUser = note("defaultOnForNewUser");
        h.resumeScreenTranslation = note("resumeScreenTranslation");
        h.beginScreenTranslation = [this] {
            calls.append(QStringLiteral("beginScreenTranslation resident=%1").arg(delegate->resident()));
        };
        h.translateClipboardImage = [this](Platform::Pasteboard& board) {
            calls.append(QStringLiteral("translateClipboardImage"));
            translatedFrom = &board;
        };
        h.takeReopenSettingsTab = [this] {
            calls.append(QStringLiteral("takeReopenSettingsTab"));
            return KeepAlive::takeReopenSettingsTab(Defaults::standard(), Platform::clock().now());
        };
        h.showSettings = [this](std::optional<SettingsTab> tab) {
            calls.append(QStringLiteral("showSettings ") +
                         (tab ? SettingsTabs::rawValue(*tab) : QStringLiteral("last")));
        };
        h.showOnlineChoice = note("showOnlineChoice");
        h.ocrNeedsWarmUp = [this] {
            calls.append(QStringLiteral("ocrNeedsWarmUp"));
            return ocrNeedsWarmUp;
        };
        h.ocrWarmUp = note("ocrWarmUp");
        h.terminate = note("terminate");
        return h;
    }

    void launch(QStringList arguments = {}) {
        delegate.reset();
        calls.clear();
        events.clear();
        LaunchArguments::setForTesting(std::move(arguments));
        delegate = std::make_unique<AppDelegate>(hooks(), prefs.get());
        delegate->applicationDidFinishLaunching();
    }
    Log::Fields lastEvent(const QString& name) const {
        for (auto it = events.crbegin(); it != events.crend(); ++it)
            if (it->first == name) return it->second;
        return {};
    }
    // A notice at launch is told by the copy that runs, never by one that
    // quits because another copy runs.
    void launchAQuittingCopyThenTheOneThatRuns() {
        mayContinue = false;
        launch();
        time().runPending();
        EXPECT_EQ(delegate->notice().panel(), nullptr) << "a copy that quits tells nothing";
        mayContinue = true;
        launch();
        time().runPending();
    }
    int eventCount(const QString& name) const {
        return int(std::count_if(events.begin(), events.end(), [&](const auto& e) { return e.first == name; }));
    }

    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<AppDelegate> delegate;
    QStringList calls;
    QList<std::pair<QString, Log::Fields>> events;
    StatusMenu::Actions actions;
    Platform::Pasteboard* translatedFrom = nullptr;
    bool mayContinue = true;
    bool ocrNeedsWarmUp = true;

private:
    std::unique_ptr<Defaults> m_savedDefaults;
};

TEST_F(LaunchTest, StartUpRunsInItsOrder) {
    Defaults::standard().setBool("residentWasOn", true);
    KeepAlive::noteReopenSettings(SettingsTab::glossary, Defaults::standard(), Platform::clock().now());
    launch();
    EXPECT_EQ(calls, (QStringList{
                         "startupShouldContinue debug=0",
                         "treatSIGTERMAsQuit",
                         "migrateFromLoginItem",
                         "installEditMenu",
                         "makeStatusMenu panel=1 residentWasOn=0",
                         "log:voice_enabled",
                         "onboardingStartIfNeeded",
                         "startAnalytics",
                         "log:launch",
                         "resumeScreenTranslation",
                         "log:resident_auto_on",
                         "log:keytap",
                         "log:resident_on",
                         "takeReopenSettingsTab",
                         "showSettings glossary",
                         "ocrNeedsWarmUp",
                         "log:ocr_warm_at_launch",
                     }));
    EXPECT_TRUE(delegate->residentWasOnAtLaunch());
    EXPECT_TRUE(delegate->resident());
    EXPECT_EQ(lastEvent("resident_auto_on"), (Log::Fields{{"where", "launch"}}));
    time().advance(4.9);
    EXPECT_FALSE(calls.contains("ocrWarmUp"));
    time().advance(0.1);
    EXPECT_EQ(calls.last(), QStringLiteral("ocrWarmUp"));
}

TEST_F(LaunchTest, ARefusedLaunchMakesNothing) {
    mayContinue = false;
    launch();
    EXPECT_EQ(calls, (QStringList{"startupShouldContinue debug=0", "terminate"}));
    EXPECT_EQ(delegate->panel(), nullptr);
    EXPECT_FALSE(HotKeyCenter::shared().isRegistered(HotKeyID::inputBar));
    EXPECT_FALSE(Defaults::standard().contains("residentWasOn"));
}

TEST_F(LaunchTest, DebugLaunchRule) {
    const struct {
        QStringList arguments;
        bool debug;
    } cases[] = {
        {{}, false},
        {{"--voice-eval"}, true},
        {{"--drive"}, true},
        {{"--snapshot"}, true}, // a switch without its folder still counts
        {{"--settings-tab", "glossary"}, false},
        {{"--image", "/tmp/a.png"}, false},
        {{"--print-result"}, false},
        {{"--f3a-old"}, false},
        {{"--shows"}, false},
        {{"--show=1"}, false},
        {{"show"}, false},
    };
    for (const auto& c : cases) {
        launch(c.arguments);
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(calls.first(), QStringLiteral("startupShouldContinue debug=%1").arg(c.debug));
        // A debug launch skips the login-item move, the first run, the
        // statistics, the resumptions and the OCR warm-up.
        for (const char* skipped : {"migrateFromLoginItem", "onboardingStartIfNeeded", "startAnalytics",
                                    "resumeScreenTranslation", "takeReopenSettingsTab", "ocrNeedsWarmUp"})
            EXPECT_EQ(calls.contains(QString::fromLatin1(skipped)), !c.debug) << skipped;
    }
    // "--voice-eval" has no action of its own.
    launch({"--voice-eval"});
    time().advance(1);
    EXPECT_EQ(calls, (QStringList{"startupShouldContinue debug=1", "treatSIGTERMAsQuit", "installEditMenu",
                                  "makeStatusMenu panel=1 residentWasOn=0", "log:voice_enabled", "log:launch"}));
}

TEST_F(LaunchTest, LaunchEventFields) {
    prefs->setWatchEnabled(false);
    sim().hotKeys().setRefusesAll(true);
    launch();
    EXPECT_EQ(lastEvent("launch"),
              (Log::Fields{{"trusted", "true"}, {"hotkeys", "false,false"}, {"screen", "true"}, {"watch", "false"}}));
    EXPECT_FALSE(HotKeyCenter::shared().combo(HotKeyID::watch));

    prefs->setWatchEnabled(true);
    sim().hotKeys().setRefusesAll(false);
    sim().desktop().setAccessibilityTrusted(false);
    sim().desktop().setCanCaptureScreen(false);
    launch();
    EXPECT_EQ(lastEvent("launch"), (Log::Fields{{"trusted", "false"},
                                                {"hotkeys", "true,true"},
                                                {"screen", "false"},
                                                {"watch", "true"},
                                                {"watch_hotkey", "true"}}));
}

// A launch within ten minutes of a capture-permission request that was
// granted says so; an older request does not, and either way the mark is
// read only once.
TEST_F(LaunchTest, ResumeAfterAScreenPermissionGrantSaysSo) {
    struct Case {
        double ago;
        bool granted;
        const char* where;
    };
    const Case cases[] = {
        {599, true, "screen_permission_relaunch"},
        {601, true, "launch"},
        {10, false, "launch"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ago);
        sim().desktop().setCanCaptureScreen(c.granted);
        Defaults::standard().setBool("residentWasOn", true);
        const double now = double(Platform::clock().now().toMSecsSinceEpoch()) / 1000.0;
        Defaults::standard().setDouble("screenPermissionRequestedAt", now - c.ago);
        launch();
        EXPECT_EQ(lastEvent("resident_auto_on"), (Log::Fields{{"where", c.where}}));
        EXPECT_FALSE(Defaults::standard().contains("screenPermissionRequestedAt"));
    }
}

TEST_F(LaunchTest, ResidentMemoryIsClearedAtLaunch) {
    Defaults::standard().setBool("residentWasOn", true);
    sim().desktop().setAccessibilityTrusted(false); // no resumption without trust
    launch();
    EXPECT_TRUE(delegate->residentWasOnAtLaunch());
    EXPECT_FALSE(delegate->resident());
    EXPECT_EQ(Defaults::standard().boolValue("residentWasOn"), false);
    EXPECT_EQ(eventCount("resident_auto_on"), 0);
}

TEST_F(LaunchTest, InputMethodComposingFollowsTheInputSource) {
    launch();
    EXPECT_FALSE(delegate->imeComposes());
    const struct {
        QString id;
        bool composes;
    } cases[] = {
        {"com.apple.inputmethod.SCIM.ITABC", true},
        {"com.apple.keylayout.ABC", false},
        {"org.freedesktop.inputmethod.fcitx5", true},
        {"", false},
    };
    for (const auto& c : cases) {
        sim().desktop().selectInputSource(c.id);
        time().runPending();
        EXPECT_EQ(delegate->imeComposes(), c.composes) << c.id.toStdString();
    }
}

TEST_F(LaunchTest, TrustIsPolledEveryTwoSecondsUntilGranted) {
    sim().desktop().setAccessibilityTrusted(false);
    launch();
    EXPECT_EQ(lastEvent("launch").value("trusted"), QStringLiteral("false"));
    EXPECT_TRUE(delegate->isPollingTrust());
    time().advance(10);
    EXPECT_EQ(eventCount("trust_granted"), 0);

    sim().desktop().setAccessibilityTrusted(true);
    time().advance(1.9);
    EXPECT_EQ(eventCount("trust_granted"), 0);
    time().advance(0.1);
    EXPECT_EQ(eventCount("trust_granted"), 1); // noticed within one interval
    time().advance(30);
    EXPECT_EQ(eventCount("trust_granted"), 1);
    EXPECT_FALSE(delegate->isPollingTrust());
    EXPECT_EQ(delegate->keyTap(), nullptr); // resident mode is off
}

TEST_F(LaunchTest, GrantedTrustSetsUpTheKeyTapInResidentMode) {
    sim().desktop().setAccessibilityTrusted(false);
    launch();
    delegate->toggle();
    ASSERT_TRUE(delegate->resident());
    EXPECT_EQ(Defaults::standard().boolValue("residentWasOn"), true);
    sim().desktop().setAccessibilityTrusted(true);
    time().advance(2);
    ASSERT_NE(delegate->keyTap(), nullptr);
    EXPECT_TRUE(delegate->keyTap()->wanted());
    EXPECT_TRUE(delegate->keyTap()->isEnabled());
}

TEST_F(LaunchTest, NoPollWhenTrustedAtLaunch) {
    launch();
    EXPECT_FALSE(delegate->isPollingTrust());
    EXPECT_EQ(lastEvent("launch").value("trusted"), QStringLiteral("true"));
}

TEST_F(LaunchTest, StatusMenuActionsReachTheDelegate) {
    launch();
    ASSERT_TRUE(actions.openInputBar);
    EXPECT_FALSE(actions.isEnabled());
    actions.openInputBar();
    EXPECT_TRUE(actions.isEnabled());
    actions.openInputBar();
    EXPECT_FALSE(actions.isEnabled());
    actions.openSettings();
    EXPECT_EQ(calls.last(), QStringLiteral("showSettings last"));
    // The selection opens and the recogniser starts loading behind it, from
    // the menu's item as from the screen hot key.
    actions.openScreenTranslate();
    EXPECT_EQ(calls.mid(calls.size() - 2), (QStringList{"beginScreenTranslation resident=0", "ocrWarmUp"}));
    calls.clear();
    ASSERT_TRUE(pressHotKey(HotKeyID::screenTranslate));
    EXPECT_EQ(calls.filter(QRegularExpression("^(beginScreen|ocrWarm)")),
              (QStringList{"beginScreenTranslation resident=0", "ocrWarmUp"}));
    EXPECT_FALSE(actions.isWatching());
    EXPECT_EQ(actions.tone(), std::nullopt); // no online provider: tones do not apply
    delegate.reset();
    EXPECT_FALSE(actions.isEnabled()); // the delegate is gone
    actions.openInputBar();
}

// The debug switches, acted on at the end of the launch.
class SwitchTest : public LaunchTest {};

TEST_F(SwitchTest, SettingsTabFromTheArguments) {
    const struct {
        QStringList arguments;
        QString opened;
    } cases[] = {
        {{"--settings", "--settings-tab", "glossary"}, "showSettings glossary"},
        {{"--settings-tab", "general", "--settings"}, "showSettings general"},
        {{"--settings", "--settings-tab"}, "showSettings last"},
        {{"--settings", "--settings-tab", "colours"}, "showSettings last"},
        {{"--settings", "--settings-tab", "Glossary"}, "showSettings last"},
        {{"--settings"}, "showSettings last"},
        {{"--settings", "--settings"}, "showSettings last"},
    };
    for (const auto& c : cases) {
        launch(c.arguments);
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        EXPECT_EQ(calls.filter("showSettings"), QStringList{c.opened});
    }
}

TEST_F(SwitchTest, ImmediateActionsRunInOrderAndDelayedOnesHalfASecondLater) {
    launch({"--show", "--online-choice", "--screen", "--onboarding", "--settings", "--show"});
    const QStringList immediate = calls.mid(calls.indexOf("log:launch") + 1);
    EXPECT_EQ(immediate, (QStringList{"showSettings last", "showOnboarding", "showOnlineChoice"}));
    EXPECT_FALSE(delegate->resident());
    time().advance(0.49);
    EXPECT_EQ(calls.size(), immediate.size() + calls.indexOf("log:launch") + 1);
    time().advance(0.01);
    // The screen selection first, then the bar; "--show" given twice acts once.
    EXPECT_TRUE(calls.contains("beginScreenTranslation resident=0"));
    EXPECT_TRUE(delegate->resident());
}

TEST_F(SwitchTest, ClipboardImageFromAFileGoesThroughThePrivatePasteboard) {
    TempDir dir;
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(dir.file("shot.png")));
    Platform::pasteboards().general().setString(QStringLiteral("the user's text"));

    launch({"--clipboard-image", "--image", dir.file("shot.png")});
    Platform::Pasteboard& debug = Platform::pasteboards().named(QStringLiteral("com.zephlet.debug"));
    EXPECT_EQ(debug.image().size(), QSize(8, 6));
    EXPECT_EQ(translatedFrom, nullptr);
    time().advance(0.5);
    EXPECT_EQ(translatedFrom, &debug);
    EXPECT_EQ(Platform::pasteboards().general().string(), QStringLiteral("the user's text"));

    // A named file that cannot be read is an error of its own: the user's
    // clipboard is read only when no file is named.
    const struct {
        QStringList arguments;
        bool readsClipboard;
    } cases[] = {
        {{"--clipboard-image", "--image", dir.file("missing.png")}, false},
        {{"--clipboard-image", "--image", dir.file("")}, false},
        {{"--clipboard-image", "--image"}, true},
        {{"--clipboard-image"}, true},
    };
    for (const auto& c : cases) {
        translatedFrom = nullptr;
        launch(c.arguments);
        time().advance(0.5);
        EXPECT_EQ(translatedFrom, c.readsClipboard ? &Platform::pasteboards().general() : nullptr)
            << c.arguments.join(' ').toStdString();
    }
}

TEST_F(SwitchTest, SnapshotRunSavesTheBarOnceItsTranslationSettles) {
    TempDir dir;
    launch({"--snapshot", dir.path()});
    InputModel& model = delegate->model();
    time().advance(1);
    EXPECT_EQ(eventCount("snapshot"), 0); // an empty translation is never saved
    model.setTranslation(QStringLiteral("Hola"));
    time().advance(0.2);
    model.setBackTranslation(QStringLiteral("Hello"));
    time().advance(0.29);
    EXPECT_EQ(eventCount("snapshot") + eventCount("snapshot_failed"), 0);
    time().advance(0.12);
    EXPECT_EQ(eventCount("snapshot"), 1);
    EXPECT_TRUE(QFile::exists(QDir(dir.path()).filePath("inputbar.png")));
    model.setTranslation(QString());
    time().advance(1);
    EXPECT_EQ(eventCount("snapshot"), 1);
}

} // namespace

namespace {

// The settings file was damaged at load, then changes cannot be written:
// each is logged and the user is told once, by the copy that runs.
TEST_F(LaunchTest, SettingsTroubleIsLoggedAndToldOnce) {
    TempDir dir;
    const QString path = dir.file("settings.json");
    {
        QFile damaged(path);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write("{\"nativeLanguage\": \"fr\"");
    }
    auto store = std::make_unique<Defaults>(path);
    Defaults* file = store.get();
    auto previous = Defaults::setStandard(std::move(store));
    ASSERT_FALSE(file->setAsidePath().isEmpty());
    QList<std::pair<QString, Log::Fields>> loadEvents;
    Log::setSink([&](const QString& name, const Log::Fields& fields) { loadEvents.append({name, fields}); });
    time().runPending();
    ASSERT_EQ(loadEvents.size(), 1);
    EXPECT_EQ(loadEvents[0].first, QStringLiteral("settings_set_aside"));
    EXPECT_EQ(loadEvents[0].second.value("why"), QStringLiteral("damaged"));
    EXPECT_EQ(loadEvents[0].second.value("file"), QFileInfo(file->setAsidePath()).fileName());
    Log::setSink([this](const QString& name, const Log::Fields& fields) {
        calls.append(QStringLiteral("log:") + name);
        events.append({name, fields});
    });

    launchAQuittingCopyThenTheOneThatRuns();
    ASSERT_NE(delegate->notice().panel(), nullptr);
    EXPECT_EQ(delegate->notice().panel()->accessibleName(), AppDelegate::settingsTroubleText(Defaults::Trouble::reset));

    // Something that is not a file now stands where the settings go (the
    // same for any user, root included): every write fails, and the user
    // hears of it once.
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QDir().mkpath(dir.file("settings.json/occupied")));
    time().advance(NoticeHUD::kShowSeconds + 1);
    const QString cannotSave = AppDelegate::settingsTroubleText(Defaults::Trouble::cannotSave);
    auto shownWith = [](const QString& text) {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->isVisible() && w->accessibleName() == text;
        return n;
    };
    for (int i = 0; i < 3; ++i) {
        Defaults::standard().setInteger("count", i);
        time().runPending();
        EXPECT_EQ(shownWith(cannotSave), i == 0 ? 1 : 0) << "change " << i;
        time().advance(NoticeHUD::kShowSeconds + 1);
    }
    EXPECT_GE(eventCount("settings_write_error"), 3);
    EXPECT_EQ(lastEvent("settings_write_error").value("step"), QStringLiteral("rename"));
    delegate.reset();
    Defaults::setStandard(std::move(previous));
}

// An upgrading user's stored Ctrl+Alt+T (the terminal's key) gave way to
// today's default when the settings loaded: the copy that runs says once
// which key opens the bar now; a copy that quits at once leaves the
// telling to it.
TEST_F(LaunchTest, ARetiredHotKeyIsToldOnceByTheCopyThatRuns) {
    constexpr quint32 kControlAlt = KeyModifiers::control | KeyModifiers::option;
    const KeyCombo old{17, kControlAlt, QStringLiteral("T")};
    Defaults::standard().set(Prefs::settingKey(HotKeyID::inputBar), old.toJson());
    Defaults::standard().setString("installMonth", "2025-01");
    prefs = std::make_unique<Prefs>(Defaults::standard());
    const KeyCombo now = prefs->inputBarHotKey();
    ASSERT_NE(now, old);

    launchAQuittingCopyThenTheOneThatRuns();
    ASSERT_NE(delegate->notice().panel(), nullptr);
    const QString told = delegate->notice().panel()->accessibleName();
    EXPECT_TRUE(told.contains(old.menuHint())) << told.toStdString();
    EXPECT_TRUE(told.contains(now.menuHint())) << told.toStdString();

    time().advance(NoticeHUD::kShowSeconds + 1);
    launch();
    time().runPending();
    EXPECT_EQ(delegate->notice().panel(), nullptr) << "told once";
}

// The notice names the key the user knew and the key in force: a retired
// default whose replacement the desktop then took is one step, not two.
TEST(HotKeyNoticeTest, NamesTheOldKeyAndTheOneInForce) {
    constexpr quint32 kControlAlt = KeyModifiers::control | KeyModifiers::option;
    const KeyCombo terminal{17, kControlAlt, QStringLiteral("T")};
    const KeyCombo space{49, kControlAlt, QStringLiteral("Space")};
    const KeyCombo shifted{17, kControlAlt | KeyModifiers::shift, QStringLiteral("T")};
    const KeyCombo screen{1, kControlAlt, QStringLiteral("S")};
    const KeyCombo screenShifted{1, kControlAlt | KeyModifiers::shift, QStringLiteral("S")};
    const struct {
        const char* what;
        QList<DefaultHotKeys::Retired> retired;
        QList<HotKeyFallback::Move> moves;
        QStringList named, unnamed;
    } cases[] = {
        {"retired only", {{HotKeyID::inputBar, terminal, space}}, {}, {terminal.displayString(), space.displayString()}, {}},
        {"retired, then moved on",
         {{HotKeyID::inputBar, terminal, space}},
         {{HotKeyID::inputBar, space, shifted, QStringLiteral("desktop")}},
         {terminal.displayString(), shifted.displayString()},
         {space.displayString()}},
        {"retired and another key moved",
         {{HotKeyID::inputBar, terminal, space}},
         {{HotKeyID::screenTranslate, screen, screenShifted, QStringLiteral("refused")}},
         {terminal.displayString(), space.displayString(), screen.displayString(), screenShifted.displayString()},
         {}},
        {"nothing changed", {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString text = AppDelegate::hotKeyNotice(c.retired, c.moves);
        EXPECT_EQ(text.isEmpty(), c.named.isEmpty());
        for (const QString& hint : c.named)
            EXPECT_TRUE(text.contains(hint)) << text.toStdString() << " lacks " << hint.toStdString();
        for (const QString& hint : c.unnamed)
            EXPECT_FALSE(text.contains(hint)) << text.toStdString() << " names " << hint.toStdString();
    }
}

} // namespace
