#include "Zephlet/Settings/GeneralPage.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

#include "Support/InterfaceLanguage.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Settings/FillLinger.h"
#include "Zephlet/Settings/KeepAlive.h"
#include "Zephlet/Views/PageWidgets.h"

namespace {

class GeneralPageTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        KeepAlive::resetForTesting();
    }
    void TearDown() override {
        delete page;
        KeepAlive::resetForTesting();
        SimTest::TearDown();
    }

    GeneralPage* open(QString atLaunch = QStringLiteral("system")) {
        SettingsDeps deps;
        deps.uiLanguageAtLaunch = atLaunch;
        deps.relaunchForUILanguage = [this] { ++relaunches; };
        deps.setLaunchAtLogin = [](bool on) { return KeepAlive::set(on); };
        deps.launchAtLogin = [] { return KeepAlive::isOn(); };
        deps.analyticsAvailable = [this] { return statistics; };
        deps.sendFeedback = [this] { ++feedback; };
        deps.showAcknowledgements = [this] { ++acknowledgements; };
        page = new GeneralPage(prefs, deps);
        page->show();
        QApplication::processEvents();
        return page;
    }
    void choose(const QString& code) {
        QComboBox* picker = page->languagePicker();
        const int index = picker->findData(code);
        ASSERT_GE(index, 0) << code.toStdString();
        picker->setCurrentIndex(index);
        Q_EMIT picker->activated(index);
    }

    InterfaceLanguage chinese{QStringLiteral("zh-Hans")};
    Defaults defaults;
    Prefs prefs{defaults};
    GeneralPage* page = nullptr;
    bool statistics = false;
    int relaunches = 0;
    int feedback = 0;
    int acknowledgements = 0;
};

TEST_F(GeneralPageTest, FillLingerSliderShowsAndStoresTheAllowedTimes) {
    prefs.setFillLinger(1.2);
    open();
    QSlider* slider = page->fillLinger()->slider();
    EXPECT_EQ(slider->value(), 2);
    EXPECT_EQ(page->fillLinger()->value()->text(), "1.2 秒");
    slider->setValue(7);
    EXPECT_EQ(prefs.fillLinger(), 5);
    EXPECT_EQ(page->fillLinger()->value()->text(), "5 秒");
    slider->setValue(0);
    EXPECT_EQ(prefs.fillLinger(), 0);
    EXPECT_EQ(page->fillLinger()->value()->text(), "立即收起");
    // Stored nonsense shows as the store's nearest step.
    for (const auto& [stored, position, text] : std::vector<std::tuple<double, int, QString>>{
             {std::numeric_limits<double>::quiet_NaN(), 0, "立即收起"},
             {-3, 0, "立即收起"},
             {1e300, 7, "5 秒"},
             {1.25, 2, "1.2 秒"},
             {0.5, 1, "0.5 秒"}}) {
        prefs.setFillLinger(stored);
        EXPECT_EQ(slider->value(), position) << stored;
        EXPECT_EQ(page->fillLinger()->value()->text(), text) << stored;
    }
}

TEST_F(GeneralPageTest, FillLingerTextFollowsTheInterfaceLocale) {
    EXPECT_EQ(FillLinger::text(1.5, QLocale(QStringLiteral("de_DE"))), "1,5 秒");
    EXPECT_EQ(FillLinger::text(2, QLocale(QStringLiteral("ar_EG"))), "٢ 秒");
    EXPECT_EQ(FillLinger::secondsAt(2.5), 1.5) << "half away from zero";
    EXPECT_EQ(FillLinger::secondsAt(-1), 0);
    EXPECT_EQ(FillLinger::secondsAt(99), 5);
}

TEST_F(GeneralPageTest, AnotherInterfaceLanguageRelaunchesOnceAndTheLaunchLanguageCallsNothing) {
    open();
    EXPECT_TRUE(page->restartNote()->isHidden());
    ASSERT_EQ(page->languagePicker()->count(), 21);
    choose(QStringLiteral("fr"));
    EXPECT_EQ(prefs.uiLanguage(), "fr");
    EXPECT_EQ(relaunches, 1);
    // The relaunch failed: this copy stays, with the note.
    EXPECT_FALSE(page->restartNote()->isHidden());
    choose(QStringLiteral("system"));
    EXPECT_EQ(relaunches, 1);
    EXPECT_EQ(prefs.uiLanguage(), "system");
    EXPECT_TRUE(page->restartNote()->isHidden());
    choose(QStringLiteral("system"));
    EXPECT_EQ(relaunches, 1);
}

TEST_F(GeneralPageTest, AStoredLanguageOutsideTheTableShowsAsSystemAndWritesNothing) {
    prefs.setUILanguage(QStringLiteral("xx-Nowhere"));
    open(QStringLiteral("xx-Nowhere"));
    EXPECT_EQ(page->languagePicker()->currentData().toString(), "system");
    EXPECT_EQ(prefs.uiLanguage(), "xx-Nowhere");
    EXPECT_EQ(relaunches, 0);
    EXPECT_TRUE(page->restartNote()->isHidden());
}

TEST_F(GeneralPageTest, LaunchAtLoginRefusedSpringsBackAndLogsBothEvents) {
    sim().userServices().setRegisterFailure(Platform::ServiceError{5, QStringLiteral("no user manager")});
    open();
    LogRecorder log;
    QCheckBox* toggle = page->launchAtLogin()->toggle();
    ASSERT_FALSE(toggle->isChecked());
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(page->launchAtLogin()->error()->isHidden());
    EXPECT_EQ(log.count("launch_at_login_error"), 1);
    EXPECT_FALSE(log.last("launch_at_login_error").value("error").isEmpty());
    EXPECT_EQ(log.last("launch_at_login").value("on"), "false");
    // Accepted next time: on, and the error goes.
    sim().userServices().setRegisterFailure(std::nullopt);
    toggle->click();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_TRUE(page->launchAtLogin()->error()->isHidden());
    EXPECT_EQ(log.last("launch_at_login").value("on"), "true");
    toggle->click();
    EXPECT_FALSE(toggle->isChecked());
}

TEST_F(GeneralPageTest, StatisticsOnlyWithAnEndpointAndTheButtonsCallOut) {
    open();
    EXPECT_EQ(page->analyticsSwitch(), nullptr);
    page->feedbackButton()->click();
    page->acknowledgementsButton()->click();
    EXPECT_EQ(feedback, 1);
    EXPECT_EQ(acknowledgements, 1);
    delete page;
    statistics = true;
    open();
    ASSERT_NE(page->analyticsSwitch(), nullptr);
    LogRecorder log;
    page->analyticsSwitch()->click();
    EXPECT_TRUE(prefs.analyticsEnabled());
    EXPECT_EQ(log.last("analytics_toggled").value("on"), "true");
}

} // namespace
