/*
 * Checks the outline drawn around the watched pane or region of a window. The fixture puts one
 * window on a simulated desktop and hands the outline copies of it with different selections,
 * together with a progress model the outline reacts to. From there the tests follow its rectangle,
 * its dimming, its place in the window stack and the way its panel is built with and without a
 * compositor. An outline made with false stays off screen and orders no windows; the stacking and
 * compositor tests pass true.
 */
#include "Zephlet/Painting/SelectionOutline.h"

#include <gtest/gtest.h>

#include <QWindow>

#include "Platform/Platform.h"
#include "Support/SimTest.h"
#include "Zephlet/Painting/ProgressLayout.h"

namespace {

class SelectionOutlineTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim().desktop().setScreens({{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 1}});
        Platform::WindowInfo info;
        info.ownerPid = 77;
        info.frame = QRectF(100, 100, 600, 400);
        watchedID = sim().desktop().addWindow(info);
        window.pid = 77;
        window.windowID = watchedID;
        window.frame = info.frame;
    }
    // Returns a copy with the selection filled in, so the fixture's own window stays unselected
    // for the next call.
    WatchedWindow watching(const WatchSelection& selection) const {
        WatchedWindow w = window;
        w.selection = selection;
        return w;
    }

    quint32 watchedID = 0;
    WatchedWindow window;
    WatchProgressModel progress;
};

// The region grown by 2 points and kept 1 point inside the window; what is
// too small after that is not outlined.
TEST_F(SelectionOutlineTest, TheOutlineHugsTheRegionInsideTheWindow) {
    // Worked through for the corner: (0, 0, 100, 50) grows to -2 to 102 by -2 to 52, and the cut
    // at 1 leaves 101 x 51. The sliver grows to start at 597.5 and is cut at 599, which leaves 1.5
    // points, too little to outline.
    const QSizeF size(600, 400);
    const struct {
        const char* name;
        QRectF region;
        std::optional<QRectF> outline;
    } cases[] = {
        {"inside", {50, 60, 200, 100}, QRectF(48, 58, 204, 104)},
        {"at the top-left corner", {0, 0, 100, 50}, QRectF(1, 1, 101, 51)},
        {"past the right and bottom", {500, 300, 300, 300}, QRectF(498, 298, 101, 101)},
        {"outside the window", {700, 500, 50, 50}, std::nullopt},
        {"a sliver left after clipping", {599.5, 10, 40, 40}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = SelectionOutline::outlineRect(c.region, size);
        // Must be an ASSERT: the comparison below dereferences both optionals after testing only
        // one of them.
        ASSERT_EQ(got.has_value(), c.outline.has_value());
        if (got) {
            EXPECT_EQ(*got, *c.outline);
        }
    }
}

TEST_F(SelectionOutlineTest, OnlyAPaneOrARegionIsOutlined) {
    SelectionOutline outline(false, &progress);
    outline.show(watching(WatchSelection::pane({50, 60, 200, 100})));
    EXPECT_EQ(outline.windowID(), watchedID);
    // The path is in the window's own coordinates, and the panel has the size of the whole window,
    // not of the region.
    EXPECT_EQ(outline.view()->path(), QRectF(48, 58, 204, 104));
    EXPECT_EQ(outline.panel()->size(), QSize(600, 400));

    // Two ways to lose the outline: a watch on the whole window, and no watched window at all.
    // Each round shows a region first, so there is something to clear.
    for (const std::optional<WatchedWindow>& w :
         {std::optional<WatchedWindow>(watching(WatchSelection::window())), std::optional<WatchedWindow>()}) {
        outline.show(watching(WatchSelection::free({10, 10, 50, 50})));
        ASSERT_TRUE(outline.windowID());
        outline.show(w);
        EXPECT_FALSE(outline.windowID());
        EXPECT_FALSE(outline.view()->path());
    }
    EXPECT_TRUE(sim().windowOrder().orders().isEmpty()); // off screen: never ordered
}

TEST_F(SelectionOutlineTest, DimsWhileTheWatchIsBusy) {
    SelectionOutline outline(false, &progress);
    outline.show(watching(WatchSelection::pane({50, 60, 200, 100})));
    EXPECT_FALSE(outline.view()->dimmed());
    // Both busy states dim, and the change comes through the shared model, without another show().
    for (WatchProgress state : {WatchProgress::reading, WatchProgress::translating}) {
        progress.setState(state);
        EXPECT_TRUE(outline.view()->dimmed());
    }
    progress.setState(WatchProgress::idle);
    EXPECT_FALSE(outline.view()->dimmed());
}

// Above the overlay's panel when the owner names one, else above the
// watched window; back there on the desktop's stack notice or at the next
// 0.25 s tick after the user raised the window, and never again once hidden.
TEST_F(SelectionOutlineTest, StaysAboveTheAnchorOrTheWindow) {
    SelectionOutline outline(true, &progress);
    outline.show(watching(WatchSelection::pane({50, 60, 200, 100})));
    const quint32 ours = Platform::windowNumber(outline.panel()->windowHandle());
    ASSERT_NE(ours, 0u);
    EXPECT_TRUE(outline.panel()->isVisible());
    // Orders are recorded as pairs, the window moved first and the one it goes above second.
    EXPECT_EQ(sim().windowOrder().orders().value(0), (std::pair{ours, watchedID}));

    std::optional<quint32> anchor = 4242;
    // Captured by reference, so changing the variable below changes what the outline gets the next
    // time it asks.
    outline.anchor = [&] { return anchor; };
    time().advance(0.25);
    EXPECT_EQ(sim().windowOrder().orders().last(), (std::pair{ours, quint32(4242)}));

    // The user raises the window: the outline is back over it on the
    // desktop's notice, before the next tick.
    anchor.reset();
    // Only 0.1 s of the 0.25 s tick passes, so the order seen next can only come from the stack
    // notice that runPending() delivers.
    time().advance(0.1);
    sim().windowOrder().raise(watchedID);
    time().runPending();
    EXPECT_EQ(sim().windowOrder().orders().last(), (std::pair{ours, watchedID}));

    // Showing the same window again only moves it: no extra order.
    const auto count = sim().windowOrder().orders().size();
    WatchedWindow moved = watching(WatchSelection::pane({50, 60, 200, 100}));
    moved.frame.moveTo(150, 120);
    outline.show(moved);
    EXPECT_EQ(sim().windowOrder().orders().size(), count);

    outline.hide();
    EXPECT_FALSE(outline.panel()->isVisible());
    const auto after = sim().windowOrder().orders().size();
    // Long enough for four ticks; a timer left running after hide() would add orders.
    time().advance(1);
    EXPECT_EQ(sim().windowOrder().orders().size(), after);
}

TEST_F(SelectionOutlineTest, WithoutACompositorThePanelIsCutToTheRing) {
    // Switched off before the outline is made, so its first panel is already built without
    // translucency and needs a mask.
    sim().windowOrder().setCompositing(false);
    time().runPending();
    SelectionOutline outline(true, &progress);
    outline.show(watching(WatchSelection::pane({50, 60, 200, 100})));
    QWidget* panel = outline.panel();
    EXPECT_FALSE(panel->testAttribute(Qt::WA_TranslucentBackground));
    // The outline runs from (48, 58) to (252, 162). The first point lies on its left side, the
    // second well inside it and the third beyond it, so only the ring itself belongs to the panel.
    EXPECT_TRUE(panel->mask().contains(QPoint(48, 100)));   // on the left edge
    EXPECT_FALSE(panel->mask().contains(QPoint(150, 110))); // the region inside
    EXPECT_FALSE(panel->mask().contains(QPoint(400, 300))); // the window beyond
    sim().windowOrder().setCompositing(true);
    time().runPending();
    // The compositor's return swaps the panel for a new one, and the view moves over to it. The
    // old pointer is only compared here, not used, and callers should ask panel() again rather
    // than keep it.
    EXPECT_NE(outline.panel(), panel);
    EXPECT_TRUE(outline.panel()->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(outline.panel()->isVisible());
    EXPECT_EQ(outline.view()->parentWidget(), outline.panel());
}

} // namespace
