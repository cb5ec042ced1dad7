#include "Zephlet/Settings/SettingsWindowController.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QSignalSpy>
#include <QToolButton>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Settings/LanguageGrid.h"
#include "Zephlet/Settings/LanguagePairSection.h"
#include "Zephlet/Settings/LocalPackModel.h"
#include "Zephlet/Settings/LocalPackRow.h"
#include "Zephlet/Settings/TranslatePage.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Views/KeyLoop.h"

namespace {

class SettingsWindowTest : public SimTest {
protected:
    // Pages of a fixed height; `early` reports one before the window is up.
    SettingsWindowController make(std::optional<double> early = std::nullopt) {
        return SettingsWindowController(
            defaults,
            [early](SettingsTab tab, LocalPackModel*, SettingsWindowController::HeightReport report) {
                auto* page = new QWidget;
                page->setObjectName(SettingsTabs::rawValue(tab));
                if (early && tab == SettingsTab::translate) report(*early);
                return page;
            },
            [this](QWidget* window) {
                ++presented;
                window->show();
            });
    }

    Defaults defaults;
    int presented = 0;
};

TEST_F(SettingsWindowTest, TheStoredTabComesBack) {
    const struct {
        std::optional<QString> stored;
        SettingsTab expected;
    } cases[] = {
        {std::nullopt, SettingsTab::translate},
        {QStringLiteral("shortcuts"), SettingsTab::shortcuts},
        {QStringLiteral("general"), SettingsTab::general},
        {QStringLiteral("Shortcuts"), SettingsTab::translate},
        {QStringLiteral("voice"), SettingsTab::translate},
        {QString(), SettingsTab::translate},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SettingsWindowController::restore(c.stored), c.expected) << c.stored.value_or("none").toStdString();

    defaults.setString("settingsTab", "shortcuts");
    auto controller = make();
    controller.show(std::nullopt);
    EXPECT_EQ(controller.currentTab(), SettingsTab::shortcuts);
    EXPECT_TRUE(controller.toolButton(SettingsTab::shortcuts)->isChecked());
    EXPECT_EQ(controller.window()->windowTitle(), SettingsWindowController::title(SettingsTab::shortcuts));
}

TEST_F(SettingsWindowTest, ShowingAnotherTabOfTheOpenWindow) {
    auto controller = make();
    controller.show(SettingsTab::translate);
    LogRecorder log;
    int willChange = 0;
    QObject::connect(&controller, &SettingsWindowController::settingsTabWillChange, [&] { ++willChange; });
    controller.show(SettingsTab::general);
    EXPECT_EQ(controller.currentTab(), SettingsTab::general);
    EXPECT_EQ(defaults.string("settingsTab"), "general");
    EXPECT_EQ(willChange, 1);
    EXPECT_EQ(log.names(), (QStringList{"settings_tab", "settings_open"}));
    EXPECT_EQ(log.last("settings_open").value("tab"), "general");
    EXPECT_EQ(log.last("settings_tab").value("tab"), "general");
    EXPECT_EQ(presented, 2);

    // The same tab again: no change, still an opening.
    controller.show(SettingsTab::general);
    EXPECT_EQ(willChange, 1);
    EXPECT_EQ(log.count("settings_tab"), 1);
}

TEST_F(SettingsWindowTest, CtrlDigitsSelectTabsAndCtrlWCloses) {
    auto controller = make();
    controller.show(SettingsTab::translate);
    DialogWindow* window = controller.window();
    ASSERT_TRUE(window->selectTab);
    EXPECT_TRUE(window->selectTab(2));
    EXPECT_EQ(controller.currentTab(), SettingsTab::shortcuts);
    EXPECT_FALSE(window->selectTab(8)); // Ctrl+9 with four tabs goes on
    EXPECT_EQ(controller.currentTab(), SettingsTab::shortcuts);

    QKeyEvent ctrl1(QEvent::KeyPress, Qt::Key_1, Qt::ControlModifier);
    QApplication::sendEvent(window, &ctrl1);
    EXPECT_EQ(controller.currentTab(), SettingsTab::translate);
    QKeyEvent ctrlW(QEvent::KeyPress, Qt::Key_W, Qt::ControlModifier);
    QApplication::sendEvent(window, &ctrlW);
    EXPECT_FALSE(window->isVisible());
    // Closing keeps the window for the next show.
    controller.show(std::nullopt);
    EXPECT_EQ(controller.window(), window);
}

TEST_F(SettingsWindowTest, HeightsFitTheWindowOnceItIsReady) {
    auto controller = make(420);
    controller.show(SettingsTab::translate);
    DialogWindow* window = controller.window();
    EXPECT_EQ(window->contentArea()->height(), 420);

    // Another tab's height waits until it is shown; small and odd ones do
    // nothing.
    controller.pageHeightChanged(SettingsTab::general, 300);
    EXPECT_EQ(window->contentArea()->height(), 420);
    for (double odd : {50.0, -1.0, std::nan("")})
        controller.pageHeightChanged(SettingsTab::translate, odd);
    EXPECT_EQ(window->contentArea()->height(), 420);
    controller.toolButton(SettingsTab::general)->click();
    EXPECT_EQ(controller.currentTab(), SettingsTab::general);
    EXPECT_EQ(window->contentArea()->height(), 300);
}

TEST_F(SettingsWindowTest, GridColumnsFollowTheScreen) {
    const struct {
        int cell;
        std::optional<int> width;
        int columns;
    } cases[] = {
        {130, 556, 4}, {130, 555, 3}, {130, 422, 3}, {130, 421, 2}, {130, 100, 2}, {130, std::nullopt, 4},
        {250, 1036, 4}, {250, 1035, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageGrid::columns(c.cell, c.width), c.columns) << c.cell << " " << c.width.value_or(-1);

    const QFont font;
    EXPECT_EQ(LanguageGrid::cellWidth({}, true, font), 130);
    EXPECT_EQ(LanguageGrid::cellWidth({{"en", false}, {"ja", false}}, true, font), 130);
    EXPECT_EQ(LanguageGrid::cellWidth({{QString(400, QLatin1Char('x')), false}}, true, font), 250);
    const int plain = LanguageGrid::cellWidth({{"de-CH-1996", false}}, true, font);
    const int tagged = LanguageGrid::cellWidth({{"de-CH-1996", true}}, true, font);
    EXPECT_GE(tagged, plain);
}

// The translate page over its own store, no relay unless asked.
class TranslatePageTest : public SimTest {
protected:
    void TearDown() override {
        page.reset();
        online.reset();
        SimTest::TearDown();
    }
    void make(bool relay) {
        online = std::make_unique<OnlineTranslation>(nullptr, prefs, usageDefaults);
        if (relay) online->setProviderForTesting(QStringLiteral("Relay"));
        page = std::make_unique<TranslatePage>(prefs, *online, &pack);
        page->show();
        time().runPending();
    }

    Defaults defaults;
    Defaults usageDefaults;
    Prefs prefs{defaults};
    LocalPackModel pack;
    std::unique_ptr<OnlineTranslation> online;
    std::unique_ptr<TranslatePage> page;
};

TEST_F(TranslatePageTest, OnlineSwitchStoresLogsAndShowsUsage) {
    make(true);
    LogRecorder log;
    ASSERT_TRUE(page->onlineSwitch());
    EXPECT_FALSE(page->onlineSwitch()->isChecked());
    EXPECT_FALSE(page->usageRow()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->onlineNote()->text().contains("Apertium"));

    page->onlineSwitch()->click();
    EXPECT_EQ(prefs.onlineTranslation(), std::optional<bool>(true));
    EXPECT_EQ(log.last("online_toggled").value("on"), "true");
    EXPECT_TRUE(page->usageRow()->isVisibleTo(page.get()));
    EXPECT_TRUE(page->onlineNote()->text().contains("Relay"));
    EXPECT_FALSE(page->reducedNote()->isVisibleTo(page.get()));

    page->onlineSwitch()->click();
    EXPECT_EQ(prefs.onlineTranslation(), std::optional<bool>(false));
    EXPECT_EQ(log.last("online_toggled").value("on"), "false");

    page->backSwitch()->click();
    EXPECT_FALSE(prefs.backTranslation());
}

TEST_F(TranslatePageTest, UsageIsGroupedInTheUsersLocale) {
    const QLocale saved;
    const QString interface = UILanguage::interfaceCode();
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    UILanguage::setInterfaceCode(QStringLiteral("zh-Hans"));
    L10n::reset();
    EXPECT_EQ(TranslatePage::usageText(1234, 300000), QStringLiteral("1,234 / 300,000 字"));
    UILanguage::setInterfaceCode(QStringLiteral("en"));
    L10n::reset();
    EXPECT_EQ(TranslatePage::usageText(1234, 300000), QStringLiteral("1,234 / 300,000 characters"));
    QLocale::setDefault(saved);
    UILanguage::setInterfaceCode(interface);
    L10n::reset();
}

TEST_F(TranslatePageTest, WithoutARelayOnlyLanguagesAndBackTranslation) {
    make(false);
    EXPECT_EQ(page->onlineSwitch(), nullptr);
    EXPECT_TRUE(page->backSwitch()->isChecked());
}

TEST_F(TranslatePageTest, TabGoesThroughThePageAsItReads) {
    make(true);
    const QList<QWidget*> stops = KeyLoop::stops(page.get());
    LanguagePairSection* languages = page->languages();
    const QList<QWidget*> chips = {languages->typingSource(), languages->typingTarget(), languages->readingTarget()};
    ASSERT_GE(stops.size(), 5);
    EXPECT_EQ(stops.mid(0, 3), chips);
    EXPECT_LT(stops.indexOf(page->onlineSwitch()), stops.indexOf(page->backSwitch()));
    EXPECT_EQ(stops.last(), page->backSwitch());
}

TEST_F(TranslatePageTest, AChoiceEqualToTheCurrentOneLogsNothing) {
    make(false);
    LogRecorder log;
    LanguageMenuButton* target = page->languages()->typingTarget();
    const QString current = prefs.foreignLanguage();
    target->choose(current);
    EXPECT_EQ(log.count("language_pair_changed"), 0);
    target->choose("ja");
    EXPECT_EQ(prefs.foreignLanguage(), "ja");
    EXPECT_EQ(log.last("language_pair_changed").value("include_auto"), "false");
    EXPECT_EQ(log.last("language_pair_changed").value("to"), "ja");
    // A typing source equal to the foreign language is accepted.
    page->languages()->typingSource()->choose("ja");
    EXPECT_EQ(prefs.typingSource(), "ja");
    EXPECT_EQ(log.last("language_pair_changed").value("include_auto"), "true");
}

TEST_F(TranslatePageTest, TheGridMarksTheStoredChoiceEvenWhenNotOffered) {
    make(false);
    prefs.setForeignLanguage("xx-Other");
    LanguageMenuButton* target = page->languages()->typingTarget();
    target->setLanguages({{"en", false}, {"ja", true}});
    target->toggle();
    ASSERT_TRUE(target->grid());
    int selected = 0;
    for (LanguageCell* cell : target->grid()->cells())
        selected += cell->selected() ? 1 : 0;
    EXPECT_EQ(selected, 1);
    target->toggle(); // a second click closes it
    time().runPending();
    QApplication::processEvents();
    EXPECT_FALSE(target->grid() && target->grid()->isVisible());
}

} // namespace
