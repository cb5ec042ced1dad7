#include <QGuiApplication>
#include <QWidget>

#include "Platform/Linux/QtPasteboards.h"
#include "Platform/Linux/X11Desktop.h"
#include "Support/SimTest.h"

using namespace Platform;

namespace {

TEST(Coordinates, FlipAroundTheMainScreen) {
    // A main screen that Qt places below and right of its origin.
    const QRectF main(100, 50, 1920, 1080);
    struct Case {
        QRectF program;
        QRectF qt;
    } cases[] = {
        {{0, 0, 1920, 1080}, {100, 50, 1920, 1080}},        // the main screen itself
        {{10, 20, 300, 40}, {110, 1070, 300, 40}},          // near its bottom-left corner
        {{1920, 200, 1280, 1024}, {2020, -94, 1280, 1024}}, // a second screen, right of it
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Coordinates::toQt(c.program, main), c.qt);
        EXPECT_EQ(Coordinates::fromQt(c.qt, main), c.program);
    }
    EXPECT_EQ(Coordinates::toQt(QPointF(5, 0), main), QPointF(105, 1130));
    EXPECT_EQ(Coordinates::fromQt(QPointF(105, 1130), main), QPointF(5, 0));
}

class DesktopTest : public SimTest {
protected:
    Sim::SimDesktop& desktop() { return sim().desktop(); }
};

TEST_F(DesktopTest, ScreenUnderThePointer) {
    const Screen left{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 2};
    const Screen right{QRectF(1440, -100, 1920, 1080), QRectF(1440, -60, 1920, 1040), 1};
    desktop().setScreens({left, right});
    EXPECT_EQ(screens().screenContaining({100, 100}), left);
    EXPECT_EQ(screens().screenContaining({2000, -50}), right);
    EXPECT_EQ(screens().screenContaining({1440, 10}), left); // a shared edge: the first in order
    EXPECT_EQ(screens().screenContaining({5000, 5000}), std::nullopt);
    EXPECT_EQ(screens().mainScreen(), left);
    desktop().setScreens({});
    EXPECT_EQ(screens().mainScreen(), std::nullopt);
}

TEST_F(DesktopTest, InputSourceChangeIsNoticedOnTheNextTurn) {
    int heard = 0;
    QString seen;
    Subscription sub = inputSources().onChange([&] {
        ++heard;
        seen = inputSources().currentSourceID();
    });
    EXPECT_TRUE(inputSources().currentSourceID().startsWith(kKeyboardLayoutPrefix));
    desktop().selectInputSource(QStringLiteral("com.apple.inputmethod.SCIM.ITABC"));
    EXPECT_EQ(heard, 0);
    time().runPending();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(seen, QStringLiteral("com.apple.inputmethod.SCIM.ITABC"));
    sub.cancel();
    desktop().selectInputSource(QStringLiteral("com.apple.keylayout.ABC"));
    time().runPending();
    EXPECT_EQ(heard, 1);
    EXPECT_EQ(desktop().inputSourceObserverCount(), 0);
}

TEST_F(DesktopTest, ApplicationsAndTheirWindows) {
    desktop().launch({501, QStringLiteral("com.apple.Safari"), QStringLiteral("Safari")});
    desktop().launch({502, QStringLiteral("com.tencent.xinWeChat"), QStringLiteral("WeChat")});
    desktop().setListsOwnWindows(false);
    const quint32 back = desktop().addWindow({0, 501, {}, QStringLiteral("Start"), QRectF(0, 0, 800, 600), {}, 0, false, 1});
    const quint32 front = desktop().addWindow({0, 502, {}, QString(), QRectF(100, 100, 400, 300), {}, 0, false, 1});
    QList<WindowInfo> list = windowList().onScreenWindows();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].number, front);
    EXPECT_EQ(list[0].ownerName, QStringLiteral("WeChat"));
    EXPECT_EQ(list[1].number, back);

    desktop().setFrontmost(502);
    EXPECT_EQ(workspace().frontmostApplication()->bundleID, QStringLiteral("com.tencent.xinWeChat"));
    desktop().quit(502);
    EXPECT_EQ(workspace().frontmostApplication(), std::nullopt);
    EXPECT_EQ(workspace().application(502), std::nullopt);
    list = windowList().onScreenWindows();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].ownerPid, 501);
}

TEST_F(DesktopTest, OwnVisibleWindowsAreListedInFront) {
    desktop().launch({501, QStringLiteral("com.apple.Safari"), QStringLiteral("Safari")});
    desktop().addWindow({0, 501, {}, QString(), QRectF(0, 0, 800, 600), {}, 0, false, 1});
    QWidget panel(nullptr, Qt::FramelessWindowHint);
    panel.setGeometry(20, 25, 200, 100); // Qt coordinates: 25 below the top of the main screen
    panel.show();
    const QList<WindowInfo> list = windowList().onScreenWindows();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0].ownerPid, workspace().currentProcessID());
    EXPECT_EQ(list[0].number, windowNumber(panel.windowHandle()));
    EXPECT_EQ(list[0].frame.topLeft(), QPointF(20, 900 - 125));
    panel.hide();
    EXPECT_EQ(windowList().onScreenWindows().size(), 1);
}

TEST_F(DesktopTest, PasteboardCountsChangesAndKeepsPrivateOnesApart) {
    Pasteboard& general = pasteboards().general();
    const qint64 before = general.changeCount();
    general.setString(QStringLiteral("你好"));
    EXPECT_EQ(general.changeCount(), before + 1);
    EXPECT_EQ(general.string(), QStringLiteral("你好"));
    EXPECT_TRUE(general.image().isNull());

    QImage image(4, 3, QImage::Format_ARGB32);
    image.fill(Qt::red);
    Pasteboard& debug = pasteboards().named(QStringLiteral("com.zephlet.debug"));
    debug.setImage(image);
    EXPECT_EQ(debug.image().size(), QSize(4, 3));
    EXPECT_EQ(debug.image().pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(general.string(), QStringLiteral("你好"));
    EXPECT_EQ(general.changeCount(), before + 1);
    EXPECT_EQ(&pasteboards().named(QStringLiteral("com.zephlet.debug")), &debug);
    debug.clearContents();
    EXPECT_TRUE(debug.contents().isEmpty());
    EXPECT_EQ(debug.string(), std::nullopt);
}

TEST_F(DesktopTest, TerminationRequestsReachTheHandlerOnTheMainLoop) {
    sim().signals().send();
    EXPECT_EQ(sim().signals().unhandledCount(), 1);
    int got = 0;
    processSignals().onTerminationRequest([&](int signal) { got = signal; });
    sim().signals().send(SIGTERM);
    EXPECT_EQ(got, 0);
    time().runPending();
    EXPECT_EQ(got, SIGTERM);
}

// The real adapters, on whatever display the tests run on (offscreen).
TEST(LinuxDesktop, PrivatePasteboardLeavesTheClipboardAlone) {
    Linux::QtPasteboards boards;
    boards.general().setString(QStringLiteral("user text"));
    const qint64 count = boards.general().changeCount();
    boards.named(QStringLiteral("com.zephlet.debug")).setString(QStringLiteral("debug"));
    EXPECT_EQ(boards.general().string(), QStringLiteral("user text"));
    EXPECT_EQ(boards.general().changeCount(), count);
    EXPECT_EQ(boards.named(QStringLiteral("com.zephlet.debug")).string(), QStringLiteral("debug"));
}

TEST(LinuxDesktop, WithoutX11NothingIsGrantedAndOnlyThisProgramRuns) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) GTEST_SKIP() << "runs on a real X11 display";
    Linux::X11Desktop desktop;
    EXPECT_FALSE(desktop.accessibilityTrusted());
    EXPECT_FALSE(desktop.canPostEvents());
    EXPECT_FALSE(desktop.canCaptureScreen());
    ASSERT_EQ(desktop.runningApplications().size(), 1);
    EXPECT_EQ(desktop.runningApplications()[0].pid, desktop.currentProcessID());
    EXPECT_EQ(desktop.frontmostApplication(), std::nullopt);
}

TEST(LinuxDesktop, WellKnownApplicationClassesMapOntoTheirIdentifiers) {
    EXPECT_EQ(Linux::X11Desktop::bundleIDForClass(QStringLiteral("Google-chrome")),
              QStringLiteral("com.google.Chrome"));
    EXPECT_EQ(Linux::X11Desktop::bundleIDForClass(QStringLiteral("firefox")), QStringLiteral("org.mozilla.firefox"));
    EXPECT_EQ(Linux::X11Desktop::bundleIDForClass(QStringLiteral("org.gnome.Nautilus")),
              QStringLiteral("org.gnome.Nautilus"));
}

} // namespace
