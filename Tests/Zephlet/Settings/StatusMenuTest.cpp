#include "Zephlet/Settings/StatusMenu.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "Platform/Sim/SimAccessibilitySupport.h"
#include "Support/InterfaceLanguage.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Update/Updater.h"

namespace {

class StatusMenuTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        m_saved = StatusMenu::trayAvailable();
        StatusMenu::trayAvailable() = [this] { return trayHost; };
    }
    void TearDown() override {
        menu.reset();
        StatusMenu::trayAvailable() = m_saved;
        SimTest::TearDown();
    }
    void make() {
        StatusMenu::Actions actions;
        actions.isEnabled = [] { return false; };
        menu = std::make_unique<StatusMenu>(actions);
    }

    bool trayHost = false;
    std::unique_ptr<StatusMenu> menu;

private:
    std::function<bool()> m_saved;
};

// At login the panel may come after the program: the icon waits for it,
// says once that there is none, and docks when it comes.
TEST_F(StatusMenuTest, DocksWhenATrayHostComesLater) {
    LogRecorder log;
    make();
    ASSERT_NE(menu->trayIcon(), nullptr);
    EXPECT_EQ(log.names(), QStringList{"tray_unavailable"});
    time().advance(10);
    EXPECT_EQ(log.names(), QStringList{"tray_unavailable"});

    trayHost = true;
    time().advance(StatusMenu::kTrayPollSeconds);
    EXPECT_EQ(log.names(), (QStringList{"tray_unavailable", "tray_available"}));
    EXPECT_TRUE(menu->trayIcon()->isVisible());
    time().advance(60); // found once, no more looking
    EXPECT_EQ(log.count("tray_available"), 1);
}

TEST_F(StatusMenuTest, ATrayHostAtStartIsUsedAtOnce) {
    LogRecorder log;
    trayHost = true;
    make();
    time().advance(10);
    EXPECT_TRUE(menu->trayIcon()->isVisible());
    EXPECT_EQ(log.names(), QStringList{});
}

TEST_F(StatusMenuTest, ALeftClickOpensTheMenu) {
    trayHost = true;
    make();
    Q_EMIT menu->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_FALSE(menu->menu()->isVisible());
    Q_EMIT menu->trayIcon()->activated(QSystemTrayIcon::Trigger);
    EXPECT_TRUE(menu->menu()->isVisible());
    EXPECT_FALSE(menu->menu()->actions().isEmpty());              // refreshed as it opened
    Q_EMIT menu->trayIcon()->activated(QSystemTrayIcon::Trigger); // open already: stays open
    EXPECT_TRUE(menu->menu()->isVisible());
    menu->menu()->close();
}

// The menu's items as short names, separators as "-", in order.
QStringList items(const QMenu& menu) {
    const QList<std::pair<QString, QString>> names = {
        {"有新版本 ", "available"}, {"已更新到 ", "justUpdated"}, {"启用Zephlet", "bar"},
        {"语气", "tone"}, {"截图翻译", "screen"}, {"翻剪贴板里的图", "clipboard"},
        {"框住窗口自动翻", "watch"}, {"停止框住翻译", "watch.stop"}, {"辅助技术支持：已开", "access.on"},
        {"辅助技术支持：没开", "access.off"}, {"检查更新…", "check"}, {"设置…", "settings"},
        {"打开日志", "log"}, {"发送反馈…", "feedback"}, {"关于 Zephlet", "about"},
        {"退出 Zephlet", "quit"},
    };
    QStringList out;
    for (const QAction* action : menu.actions()) {
        if (action->isSeparator()) {
            out.append("-");
            continue;
        }
        QString name = "?" + action->text();
        for (const auto& [prefix, short_] : names)
            if (action->text().startsWith(prefix)) name = short_;
        out.append(name);
    }
    return out;
}

// The whole menu over the simulated desktop's state.
class StatusMenuItemsTest : public StatusMenuTest {
protected:
    void SetUp() override {
        StatusMenuTest::SetUp();
        // The settings store keeps the defaults it was made with.
        savedWatch = Prefs::shared().watchEnabled();
        savedCompleted = Prefs::shared().onboardingCompleted();
        savedDefaults = Defaults::setStandard(std::make_unique<Defaults>());
        Updater::resetForTesting();
        support = std::make_unique<Platform::Sim::SimAccessibilitySupport>(sim().desktop());
        trayHost = true;
    }
    void TearDown() override {
        menu.reset();
        support.reset();
        Prefs::shared().setWatchEnabled(savedWatch);
        Prefs::shared().setOnboardingCompleted(savedCompleted);
        Updater::resetForTesting();
        BundleInfo::clearOverrides();
        Defaults::setStandard(std::move(savedDefaults));
        StatusMenuTest::TearDown();
    }
    void makeWith() {
        StatusMenu::Actions actions;
        actions.isEnabled = [this] { return resident; };
        actions.toggleWatch = [this] { ++watchToggles; };
        actions.isWatching = [this] { return watching; };
        actions.tone = [this]() -> std::optional<StatusMenu::ToneState> {
            if (!toneShown) return std::nullopt;
            return StatusMenu::ToneState{};
        };
        actions.openScreenTranslate = [this] { ++screens; };
        actions.openFirstRunAccessibility = [this] { ++firstRuns; };
        menu = std::make_unique<StatusMenu>(actions);
    }
    void startUpdates() {
        BundleInfo::setOverride(BundleInfo::kFeedURL, QString("https://updates.example/appcast.xml"));
        BundleInfo::setOverride(BundleInfo::kPublicEDKey, QString("pk"));
        BundleInfo::setOverride(BundleInfo::kShortVersion, QString("2.1"));
        sim().updates().setPresent(true);
    }

    bool resident = false;
    bool watching = false;
    bool toneShown = false;
    int watchToggles = 0;
    int screens = 0;
    int firstRuns = 0;
    std::unique_ptr<Platform::Sim::SimAccessibilitySupport> support;
    InterfaceLanguage chinese{QStringLiteral("zh-Hans")};

private:
    std::unique_ptr<Defaults> savedDefaults;
    bool savedWatch = false;
    bool savedCompleted = false;
};

TEST_F(StatusMenuItemsTest, TitlesAndOrderFollowTheState) {
    const QStringList tail = {"settings", "log", "feedback", "about", "-", "quit"};
    Prefs::shared().setWatchEnabled(false);
    makeWith();
    EXPECT_EQ(items(*menu->menu()), QStringList({"bar", "screen", "clipboard", "-", "access.on"}) + tail);
    EXPECT_FALSE(menu->menu()->actions().first()->isChecked());

    resident = true;
    toneShown = true;
    Prefs::shared().setWatchEnabled(true);
    menu->refresh();
    EXPECT_TRUE(menu->menu()->actions().first()->isChecked());
    EXPECT_EQ(items(*menu->menu()),
              QStringList({"bar", "tone", "screen", "clipboard", "watch", "-", "access.on"}) + tail);

    watching = true; // running or hidden
    support->setEnabled(false);
    menu->refresh();
    EXPECT_EQ(items(*menu->menu()),
              QStringList({"bar", "tone", "screen", "clipboard", "watch.stop", "-", "access.off"}) + tail);
    EXPECT_EQ(menu->menu()->actions().last()->shortcut(), QKeySequence("Ctrl+Q"));
}

// Every key the menu names is written as Qt writes the quit shortcut, in
// the interface language: "Strg" in German, never the other system's
// symbols.
TEST_F(StatusMenuItemsTest, KeysAreNamedInTheInterfaceLanguage) {
    InterfaceLanguage german(QStringLiteral("de"));
    Prefs::shared().setWatchEnabled(true);
    makeWith();
    menu->refresh();
    const QList<QAction*> actions = menu->menu()->actions();
    EXPECT_EQ(actions.last()->shortcut().toString(QKeySequence::NativeText), "Strg+Q");
    int named = 0;
    for (QAction* action : actions) {
        const QString text = action->text();
        EXPECT_FALSE(text.contains(QStringLiteral("Ctrl")) || text.contains(QChar(0x2303)) ||
                     text.contains(QChar(0x2318)) || text.contains(QStringLiteral("control")))
            << text.toStdString();
        if (text.contains(QStringLiteral("Strg+"))) ++named;
    }
    EXPECT_EQ(named, 3) << "the bar, the screen and the watch";
}

TEST_F(StatusMenuItemsTest, UpdateRowsComeOnlyWithAnUpdateFramework) {
    startUpdates();
    Defaults::standard().setString("justUpdatedVersion", "2.1");
    Defaults::standard().setString("justUpdatedNotes", "• Faster");
    Prefs::shared().setWatchEnabled(false);
    makeWith();
    Updater::setAvailableVersion(QString("2.2")); // refreshes through the hook
    EXPECT_EQ(items(*menu->menu()).mid(0, 4), (QStringList{"available", "justUpdated", "-", "bar"}));
    EXPECT_TRUE(items(*menu->menu()).contains("check"));
    EXPECT_EQ(menu->menu()->actions().first()->text(), "有新版本 2.2…");

    // Opening shows the just-updated row once.
    Q_EMIT menu->menu()->aboutToShow();
    EXPECT_TRUE(items(*menu->menu()).contains("justUpdated"));
    EXPECT_FALSE(Updater::justUpdated());
    Q_EMIT menu->menu()->aboutToShow();
    EXPECT_EQ(items(*menu->menu()).mid(0, 3), (QStringList{"available", "-", "bar"}));
}

TEST_F(StatusMenuItemsTest, OneTrustChangedPerChange) {
    makeWith();
    LogRecorder log;
    time().advance(10);
    EXPECT_EQ(log.count("trust_changed"), 0);
    support->setEnabled(false);
    time().advance(StatusMenu::kTrustPollSeconds);
    EXPECT_EQ(log.count("trust_changed"), 1);
    EXPECT_EQ(log.last("trust_changed"), (Log::Fields{{"trusted", "false"}}));
    EXPECT_TRUE(items(*menu->menu()).contains("access.off"));
    time().advance(30);
    EXPECT_EQ(log.count("trust_changed"), 1);
    support->setBus(true);
    support->setEnabled(true);
    time().advance(StatusMenu::kTrustPollSeconds);
    EXPECT_EQ(log.count("trust_changed"), 2);
    EXPECT_TRUE(items(*menu->menu()).contains("access.on"));
}

// Before the first run is complete the row opens the first-run window;
// afterwards the click switches the desktop's support on.
TEST_F(StatusMenuItemsTest, TheAccessibilityRowAsksTheRightPlace) {
    support->setEnabled(false);
    Prefs::shared().setOnboardingCompleted(false);
    makeWith();
    menu->openAccessibility();
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(support->requests(), 0);
    Prefs::shared().setOnboardingCompleted(true);
    menu->openAccessibility();
    EXPECT_EQ(firstRuns, 1);
    EXPECT_EQ(support->requests(), 1);
    EXPECT_TRUE(sim().desktop().accessibilityTrusted());
}

TEST_F(StatusMenuItemsTest, ReturnsToThePreviousAppOnlyWhenInFrontAndActsLater) {
    auto& desktop = sim().desktop();
    desktop.launch({42, "org.example.editor", "Editor"});
    desktop.activate(42);
    time().advance(0.01);
    makeWith();
    desktop.launch({desktop.currentProcessID(), "zephlet", "Zephlet"});
    desktop.activate(desktop.currentProcessID());
    time().advance(0.01);
    ASSERT_EQ(menu->previousApp(), 42);

    menu->returnToPreviousApp([this] { ++screens; });
    EXPECT_EQ(desktop.activationRequests(), QList<qint32>{42});
    EXPECT_EQ(screens, 0);
    time().advance(StatusMenu::kReturnDelay - 0.01);
    EXPECT_EQ(screens, 0);
    time().advance(0.02);
    EXPECT_EQ(screens, 1);

    // Someone else in front: nothing to hand back, the action still runs.
    desktop.activate(42);
    time().advance(0.01);
    menu->returnToPreviousApp([this] { ++screens; });
    time().advance(StatusMenu::kReturnDelay);
    EXPECT_EQ(desktop.activationRequests().size(), 1);
    EXPECT_EQ(screens, 2);
}

} // namespace
