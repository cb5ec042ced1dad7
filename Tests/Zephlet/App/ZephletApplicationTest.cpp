#include "Zephlet/App/ZephletApplication.h"

#include <QDialog>
#include <QWidget>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Support/TempDir.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/App/ApplicationDelegate.h"

namespace {

class FakeDelegate : public ApplicationDelegate {
public:
    QStringList calls;
    TerminateReply reply = TerminateReply::terminateNow;
    void applicationDidFinishLaunching() override { calls.append(QStringLiteral("launch")); }
    TerminateReply applicationShouldTerminate() override {
        calls.append(QStringLiteral("should"));
        return reply;
    }
    void applicationWillTerminate() override { calls.append(QStringLiteral("will")); }
};

class QuitTest : public SimTest {
protected:
    void quit() {
        ZephletApplication::terminate(
            &delegate, [this] { delegate.calls.append(QStringLiteral("leave-loop")); },
            [this](int status) { delegate.calls.append(QStringLiteral("exit %1").arg(status)); });
    }
    FakeDelegate delegate;
    LogRecorder log;
};

TEST_F(QuitTest, WithoutDialogsTheNormalQuitAsksOnce) {
    QWidget window;
    window.show();
    quit();
    EXPECT_EQ(delegate.calls, (QStringList{"should", "will", "leave-loop"}));
    time().advance(1);
    EXPECT_EQ(delegate.calls.size(), 3);
    EXPECT_EQ(log.count(QStringLiteral("terminate_past_sheet")), 0);
}

TEST_F(QuitTest, PastOpenDialogsItExitsAfterAFifthOfASecond) {
    QWidget first, second, plain;
    for (QWidget* w : {&first, &second, &plain})
        w->show();
    QDialog a(&first), b(&second), c(&second), modeless(&plain);
    for (QDialog* d : {&a, &b, &c}) {
        d->setWindowModality(Qt::WindowModal);
        d->show();
    }
    modeless.show();
    EXPECT_EQ(ZephletApplication::windowsWithSheets().size(), 2);

    quit();
    // The delegate has said goodbye before anything is scheduled.
    EXPECT_EQ(delegate.calls, (QStringList{"should", "will"}));
    ASSERT_EQ(log.count(QStringLiteral("terminate_past_sheet")), 1);
    EXPECT_EQ(log.last(QStringLiteral("terminate_past_sheet")), (Log::Fields{{"sheets", "2"}}));
    time().advance(0.19);
    EXPECT_EQ(delegate.calls.size(), 2);
    time().advance(0.02);
    EXPECT_EQ(delegate.calls, (QStringList{"should", "will", "exit 0"}));
}

TEST_F(QuitTest, ARefusingDelegateKeepsTheDialogsOpen) {
    QWidget window;
    window.show();
    QDialog sheet(&window);
    sheet.setWindowModality(Qt::WindowModal);
    sheet.show();
    delegate.reply = ApplicationDelegate::TerminateReply::terminateCancel;
    quit();
    time().advance(1);
    EXPECT_EQ(delegate.calls, (QStringList{"should"}));
    EXPECT_TRUE(log.entries.isEmpty());
    EXPECT_TRUE(sheet.isVisible());
}

} // namespace

namespace {

// The display's connection breaks: Qt warns, then would call exit() from
// inside the main loop. The warning ends the process first, in order:
// logged, settings written, status 0.
TEST_F(QuitTest, LostDisplayEndsTheProcessInOrderOnQtsWarning) {
    TempDir dir;
    auto previous = Defaults::setStandard(std::make_unique<Defaults>(dir.file("settings.json")));
    QList<int> exits;
    const QtMessageHandler testHandler = qInstallMessageHandler(nullptr);
    qInstallMessageHandler(testHandler);
    ZephletApplication::endWhenTheDisplayGoes([&](int status) { exits.append(status); });

    Defaults::standard().setString("nativeLanguage", "fr"); // not yet written
    qWarning("an ordinary warning");
    EXPECT_TRUE(exits.isEmpty());
    EXPECT_EQ(log.count("display_lost"), 0);

    sim().desktop().setDisplayLost(true);
    qWarning("The X11 connection broke (error 1). Did the X Server die?");
    EXPECT_EQ(exits, QList<int>{0});
    EXPECT_EQ(log.count("display_lost"), 1);
    EXPECT_EQ(Defaults(dir.file("settings.json")).string("nativeLanguage"), QStringLiteral("fr"));
    qWarning("a second warning on the way out");
    EXPECT_EQ(exits, QList<int>{0}) << "the process ends once";

    qInstallMessageHandler(testHandler);
    Defaults::setStandard(std::move(previous));
}

} // namespace
