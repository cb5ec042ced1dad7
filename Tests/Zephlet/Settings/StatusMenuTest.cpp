#include "Zephlet/Settings/StatusMenu.h"

#include <QMenu>
#include <QSystemTrayIcon>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"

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

} // namespace
