/*
 * Checks how changes to simulated windows, desktops and appearance reach their observers, and how
 * the simulated pointer records its actions. State such as onScreen or isDark() changes within the
 * call, while observers are told on a later turn. Tests therefore call runPending() before they
 * look at what was heard. Each observer is tied to a subscription, and cancelling that also stops
 * notices still in the queue.
 */
#include "Platform/Sim/SimWindowWatch.h"
#include "Platform/Sim/SimPointer.h"

#include <gtest/gtest.h>

#include "Support/SimTest.h"

namespace {

using Change = Platform::WindowWatch::Change;

// Without a default case, compilers can warn when Change gains a value; the return after the
// switch covers values outside the enumeration.
QString text(Change c) {
    switch (c) {
    case Change::moved: return QStringLiteral("moved");
    case Change::hidden: return QStringLiteral("hidden");
    case Change::shown: return QStringLiteral("shown");
    case Change::gone: return QStringLiteral("gone");
    }
    return {};
}

class SimWindowWatchTest : public SimTest {
protected:
    // Both windows belong to process 7, so a test that changes the other one shows that notices go
    // by window and not by application. Later calls use the numbers addWindow() returns, not the 0
    // passed in.
    void SetUp() override {
        SimTest::SetUp();
        sim().desktop().launch({7, QStringLiteral("chat"), QStringLiteral("Chat")});
        window = sim().desktop().addWindow({0, 7, {}, {}, QRectF(100, 100, 600, 400)});
        other = sim().desktop().addWindow({0, 7, {}, {}, QRectF(0, 0, 50, 50)});
    }
    // Repeated calls have to reach the same watch, since tests set state through one call and read
    // it through the next.
    Platform::Sim::SimWindowWatch& watch() { return Platform::Sim::SimWindowWatch::of(sim().desktop()); }
    quint32 window = 0;
    quint32 other = 0;
};

TEST_F(SimWindowWatchTest, TellsWhatHappenedToOneWindowOnTheNextTurn) {
    QStringList heard;
    auto sub = watch().onWindowChanged(window, [&](Change c) { heard << text(c); });
    auto& desktop = sim().desktop();
    desktop.moveWindow(other, QRectF(5, 5, 50, 50)); // another window: not told
    desktop.moveWindow(window, QRectF(110, 100, 600, 400));
    EXPECT_TRUE(heard.isEmpty());
    time().runPending();
    // Setting the frame the window already has is silent, so only "hidden" follows from this pair
    // of calls.
    desktop.moveWindow(window, QRectF(110, 100, 600, 400)); // no real change
    desktop.minimizeWindow(window);
    time().runPending();
    desktop.restoreWindow(window);
    time().runPending();
    // Sending the window to a desktop that is not current counts as hidden, and switching there as
    // shown, with the same notices as minimising and restoring.
    watch().setWindowDesktop(window, 2);
    time().runPending();
    watch().switchDesktop(2);
    time().runPending();
    desktop.closeWindow(window);
    time().runPending();
    EXPECT_EQ(heard, (QStringList{"moved", "hidden", "shown", "hidden", "shown", "gone"}));
    sub.cancel();
    time().runPending();
}

TEST_F(SimWindowWatchTest, DesktopSwitchesAndWindowsOnEveryDesktop) {
    int switches = 0;
    auto sub = watch().onDesktopChanged([&] { ++switches; });
    watch().setWindowDesktop(window, 1);
    // Desktop -1 puts a window on every desktop: it stays on screen through the switches to 1 and
    // back to 0.
    watch().setWindowDesktop(other, -1);
    // No runPending() is needed here, as the window's state is already up to date.
    EXPECT_FALSE(sim().desktop().window(window)->onScreen);
    watch().switchDesktop(1);
    watch().switchDesktop(1); // already there: no notice
    time().runPending();
    EXPECT_EQ(switches, 1);
    EXPECT_TRUE(sim().desktop().window(window)->onScreen);
    EXPECT_TRUE(sim().desktop().window(other)->onScreen);
    watch().switchDesktop(0);
    EXPECT_FALSE(sim().desktop().window(window)->onScreen);
    EXPECT_TRUE(sim().desktop().window(other)->onScreen);
    time().runPending();
}

TEST_F(SimWindowWatchTest, AppearanceFollowsTheWindowElseTheDesktop) {
    QList<bool> heard;
    auto sub = watch().onAppearanceChanged(window, [&](bool dark) { heard << dark; });
    EXPECT_FALSE(watch().isDark(window));
    watch().setDesktopDark(true);
    time().runPending();
    EXPECT_TRUE(watch().isDark(window));
    watch().setWindowDark(window, false); // its own look wins over the desktop's
    watch().setWindowDark(other, true);   // another window: not told
    time().runPending();
    watch().setDesktopDark(false); // no change for a window with its own look
    time().runPending();
    // Notices follow the look that results for the window: dark from the desktop, then light from
    // its own setting. When the desktop turns light the result stays light, so there is no third
    // entry.
    EXPECT_EQ(heard, (QList<bool>{true, false}));
    EXPECT_TRUE(watch().isDark(other));
    // An unknown window number is answered with false; the desktop is light by now.
    EXPECT_FALSE(watch().isDark(12345));
}

TEST_F(SimWindowWatchTest, ADroppedObserverHearsNothingAlreadyOnItsWay) {
    int heard = 0;
    auto sub = watch().onWindowChanged(window, [&](Change) { ++heard; });
    auto desk = watch().onDesktopChanged([&] { ++heard; });
    sim().desktop().moveWindow(window, QRectF(0, 0, 10, 10));
    watch().switchDesktop(3);
    // Both notices are already queued here. Delivery has to respect the cancellation, or a
    // callback could run after the things it captured are gone.
    sub.cancel();
    desk.cancel();
    time().runPending();
    EXPECT_EQ(heard, 0);
}

TEST_F(SimWindowWatchTest, PointerClicksAndWarpsAreRecordedAndHeard) {
    auto& pointer = Platform::Sim::SimPointer::of(sim().desktop());
    QList<QPointF> desktopClicks;
    auto sub = sim().desktop().onLeftMouseDown([&](QPointF p) { desktopClicks << p; });
    EXPECT_TRUE(pointer.click(QPointF(10, 20)));
    EXPECT_TRUE(pointer.warp(QPointF(1, 2)));
    // The warp moves the pointer at once, whereas the click reaches desktop listeners on the next
    // turn. The warp is not heard as a click.
    EXPECT_EQ(sim().desktop().pointerLocation(), QPointF(1, 2));
    time().runPending();
    EXPECT_EQ(desktopClicks, QList<QPointF>{QPointF(10, 20)});
    pointer.setRefuses(true);
    // A refused click returns false and is not recorded, so clicks() still holds just the first
    // one.
    EXPECT_FALSE(pointer.click(QPointF(3, 3)));
    EXPECT_EQ(pointer.clicks(), QList<QPointF>{QPointF(10, 20)});
    EXPECT_EQ(pointer.warps(), QList<QPointF>{QPointF(1, 2)});
}

} // namespace
