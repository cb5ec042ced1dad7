#include "Zephlet/Views/InterfaceDirection.h"

#include <QMenu>
#include <QMessageBox>

#include <gtest/gtest.h>

#include "Platform/Sim/SimAccessibilitySupport.h"
#include "Support/InterfaceLanguage.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Feedback/Feedback.h"
#include "Zephlet/Feedback/FeedbackFormView.h"
#include "Zephlet/Feedback/FeedbackWindow.h"
#include "Zephlet/Settings/GlossaryEntrySheet.h"
#include "Zephlet/Settings/GlossaryPageModel.h"
#include "Zephlet/Settings/LanguagePairSection.h"
#include "Zephlet/Settings/LocalPackModel.h"
#include "Zephlet/Settings/Onboarding.h"
#include "Zephlet/Settings/Acknowledgements.h"
#include "Zephlet/Settings/SettingsWindowController.h"
#include "Zephlet/Settings/StatusMenu.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Views/NoticeHUD.h"

namespace {

class InterfaceDirectionTest : public SimTest {};

// Each kind of window the program makes, made afresh: its layout direction.
Qt::LayoutDirection settingsWindow() {
    // Outlives the window, whose deletion is deferred.
    static Defaults defaults;
    SettingsWindowController controller(
        defaults, [](SettingsTab, LocalPackModel*, SettingsWindowController::HeightReport) { return new QWidget; },
        [](QWidget*) {});
    controller.show(std::nullopt);
    const Qt::LayoutDirection out = controller.window()->layoutDirection();
    controller.window()->close();
    return out;
}
Qt::LayoutDirection statusMenu() { return StatusMenu(StatusMenu::Actions{}).menu()->layoutDirection(); }
Qt::LayoutDirection licenceWindow() {
    Acknowledgements::show();
    const Qt::LayoutDirection out = Acknowledgements::window()->layoutDirection();
    Acknowledgements::resetForTesting();
    return out;
}

Qt::LayoutDirection firstRun() {
    Onboarding::shared().show(Onboarding::Step::accessibility);
    const Qt::LayoutDirection out = Onboarding::shared().window()->layoutDirection();
    Onboarding::shared().tearDown();
    return out;
}
Task<bool> accepted(QByteArray) { co_return true; }
Qt::LayoutDirection feedbackForm() {
    FeedbackWindow feedback([] { return std::optional<FeedbackFormModel::Send>(&accepted); }, [] { return QString(); },
                            [](QWidget*) {}, [](const QString&) { return false; });
    feedback.show();
    return feedback.form()->window()->layoutDirection();
}
Qt::LayoutDirection noticePanel() {
    NoticeHUD notice;
    notice.show(QStringLiteral("notice"));
    return notice.panel()->layoutDirection();
}
// Sheets and alerts are windows of their own: they take the application's
// direction, not their parent's.
Qt::LayoutDirection mailAlert() {
    std::unique_ptr<QMessageBox> box(Feedback::alert(Feedback::choices(QStringLiteral("Mail"))));
    return box->layoutDirection();
}
Qt::LayoutDirection glossarySheet() {
    QWidget page;
    GlossaryPageModel model(Prefs::shared());
    GlossaryEntrySheet sheet(&model, GlossaryDraft{}, &page);
    return sheet.layoutDirection();
}
Qt::LayoutDirection qtAlert() {
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Zephlet"), QStringLiteral("text"), QMessageBox::Ok);
    return box.layoutDirection();
}
Qt::LayoutDirection pairRow() {
    QWidget page;
    LocalPackModel pack;
    LanguagePairSection section(Prefs::shared(), &pack, &page);
    return section.layoutDirection();
}

TEST_F(InterfaceDirectionTest, ArabicWindowsLayOutRightToLeft) {
    Platform::Sim::SimAccessibilitySupport support(sim().desktop());
    const struct {
        const char* window;
        Qt::LayoutDirection (*make)();
    } windows[] = {{"settings", settingsWindow}, {"status menu", statusMenu},  {"licences", licenceWindow},
                   {"first run", firstRun},      {"feedback", feedbackForm}, {"notice", noticePanel},
                   {"mail alert", mailAlert},    {"glossary sheet", glossarySheet}, {"Qt's alert", qtAlert},
                   {"language pair", pairRow}};
    const struct {
        const char* code;
        Qt::LayoutDirection direction;
    } languages[] = {{"ar", Qt::RightToLeft}, {"en", Qt::LeftToRight}, {"zh-Hans", Qt::LeftToRight}, {"hi", Qt::LeftToRight}};
    for (const auto& l : languages) {
        InterfaceLanguage language(QString::fromLatin1(l.code));
        EXPECT_EQ(InterfaceDirection::current(), l.direction) << l.code;
        for (const auto& w : windows) EXPECT_EQ(w.make(), l.direction) << l.code << " " << w.window;
    }
}

} // namespace
