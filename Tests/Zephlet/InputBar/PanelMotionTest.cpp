/*
 * Moves the bar's window through PanelMotion and checks the frames it is given: placed for a
 * target, growing with its content, following the caret and dragged by the mouse. A test usually
 * starts with shown(), which places the bar and makes it visible, because follow() moves nothing
 * while the window is hidden. The later calls build on what that leaves behind, namely the last
 * target and placement, the anchored edge and a dragged spot. Slides and queued placements run
 * only when the virtual clock or its pending work does. Here y runs up, so a frame's origin is its
 * bottom left corner and its top is y plus height.
 */
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/InputBar/PanelMotion.h"

namespace {

using Placement = PanelMotion::Placement;

// The bar's window as a plain rectangle.
class FakeWindow final : public PanelWindow {
public:
    // Differs on purpose from the content's 300 by 40, so a placement has to bring its own size.
    QRectF frame{0, 0, 520, 140};
    bool visible = false;
    std::optional<QSizeF> content = QSizeF(300, 40);
    // Counts every write, which tells a bar left alone from one written again with the same frame.
    int puts = 0;

    QRectF windowFrame() const override { return frame; }
    void putFrame(const QRectF& f) override {
        frame = f;
        ++puts;
    }
    bool windowVisible() const override { return visible; }
    std::optional<QSizeF> fittingSize() const override { return content; }
};

class PanelMotionTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim().desktop().setScreens({Platform::Screen{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 1}});
        // A spot arrives when a drag is kept, nullopt when the spot is forgotten.
        motion.onDragged = [this](std::optional<BarSpot> spot) { dragged.append(spot); };
    }

    // A caret in a single-line field of a window: the bar hangs under the
    // caret's line.
    static Filler::Target caretAt(double x, double y, QRectF window = QRectF(50, 200, 800, 600)) {
        Filler::Target t;
        t.windowRect = window;
        t.caretRect = QRectF(x, y, 0, 18);
        return t;
    }
    // Shows the bar placed for the target, as present() does.
    void shown(const Filler::Target& t) {
        ASSERT_TRUE(motion.place(t));
        window.visible = true;
    }

    // Declared before motion, which works on it: members are built in this order and destroyed in
    // the reverse one.
    FakeWindow window;
    PanelMotion motion{window};
    QList<std::optional<BarSpot>> dragged;
    LogRecorder log;
};

TEST_F(PanelMotionTest, PlaceAppliesTheRuleAtOnceAndAnchorsTheEdge) {
    const auto placed = motion.place(caretAt(400, 500));
    ASSERT_TRUE(placed);
    // From the caret at 400, 500: x is 400 - 8 = 392, the top is 500 - 6 = 494, and 494 - 40 gives
    // the origin's y of 454.
    EXPECT_EQ(*placed, (Placement{QPointF(392, 454), true, QStringLiteral("caret")}));
    EXPECT_EQ(window.frame, QRectF(392, 454, 300, 40));
    EXPECT_EQ(motion.anchoredTop, 494.0);
    EXPECT_FALSE(motion.anchoredBottom);
    EXPECT_EQ(motion.lastPlacement, placed);

    // Without a screen nothing is placed, but the target is kept.
    sim().desktop().setScreens({});
    EXPECT_FALSE(motion.place(caretAt(100, 100)));
    EXPECT_EQ(window.frame, QRectF(392, 454, 300, 40));
    EXPECT_EQ(motion.lastTarget->caretRect, QRectF(100, 100, 0, 18));
}

TEST_F(PanelMotionTest, ContentGrowthKeepsTheAnchoredEdge) {
    shown(caretAt(400, 500)); // hangs from its top at 494
    window.content = QSizeF(300, 80);
    // The frame asked for keeps its origin at 454 and would grow upwards to 534. The anchored top
    // at 494 wins, so y becomes 494 - 80 = 414.
    motion.setFrame(QRectF(window.frame.topLeft(), *window.content));
    EXPECT_EQ(window.frame, QRectF(392, 414, 300, 80));

    // Under this caret the bar would reach down to 20 - 6 - 40 = -26, off the screen. It stands
    // above instead, 6 points over the caret's top at 38.
    shown(caretAt(400, 20, QRectF(50, 0, 800, 600))); // stands on its bottom above the caret at 44
    EXPECT_EQ(motion.anchoredBottom, 44.0);
    window.content = QSizeF(300, 120);
    // The y of 0 is ignored because the bottom is anchored at 44; the bar grows upwards from
    // there.
    motion.setFrame(QRectF(QPointF(392, 0), *window.content));
    EXPECT_EQ(window.frame, QRectF(392, 44, 300, 120));

    // A frame past the screen's right edge ends at that edge.
    motion.setFrame(QRectF(1300, 44, 300, 120));
    // 1300 + 300 would end at 1600 on a screen 1440 wide, so x becomes 1440 - 300 = 1140.
    EXPECT_EQ(window.frame, QRectF(1140, 44, 300, 120));
}

TEST_F(PanelMotionTest, GrowingPastTheScreensBottomPlacesAgainOnce) {
    shown(caretAt(400, 100, QRectF(50, 0, 800, 600))); // hangs from 94 down to 54
    window.content = QSizeF(300, 120);
    motion.setFrame(QRectF(window.frame.topLeft(), *window.content));
    // A second growth before the queue has run must not queue a second placement, which is why one
    // "placed" entry is expected.
    motion.setFrame(QRectF(window.frame.topLeft(), *window.content));
    EXPECT_EQ(window.frame.y(), -26); // for now past the bottom
    EXPECT_TRUE(motion.placeAgainQueued);
    time().runPending();
    EXPECT_EQ(log.count(QStringLiteral("placed")), 1);
    EXPECT_EQ(log.last(QStringLiteral("placed")),
              (Log::Fields{{QStringLiteral("by"), QStringLiteral("caret_above")}, {QStringLiteral("why"), QStringLiteral("grew")}}));
    // Above the caret after all: its top is at 100 + 18 = 118, and 6 points more give 124.
    EXPECT_EQ(window.frame, QRectF(392, 124, 300, 120));
    EXPECT_FALSE(motion.placeAgainQueued);
}

TEST_F(PanelMotionTest, FollowKeepsTheBarStillWhileTypingAlongALine) {
    shown(caretAt(400, 500));
    const int puts = window.puts;
    // The caret moves right on the same line: the bar stays where it is.
    EXPECT_FALSE(motion.follow(caretAt(460, 500.5)));
    EXPECT_EQ(window.puts, puts);
    EXPECT_EQ(window.frame.topLeft(), QPointF(392, 454));

    // A new line, 20 points lower: the bar slides under it and takes the
    // caret's x.
    const auto next = motion.follow(caretAt(120, 480));
    // The return value is where the slide will end, 120 - 8 = 112 and 480 - 6 - 40 = 434; the
    // window itself gets there only as time passes.
    ASSERT_TRUE(next);
    EXPECT_EQ(*next, (Placement{QPointF(112, 434), true, QStringLiteral("caret")}));
    EXPECT_FALSE(motion.anchoredTop); // set when the slide ends
    time().advance(PanelMotion::kSlide / 2);
    EXPECT_NE(window.frame.topLeft(), QPointF(392, 454));
    EXPECT_NE(window.frame.topLeft(), QPointF(112, 434));
    // One and a half slide lengths in all, so the slide is over and its end has anchored the top.
    time().advance(PanelMotion::kSlide);
    EXPECT_EQ(window.frame, QRectF(112, 434, 300, 40));
    EXPECT_EQ(motion.anchoredTop, 474.0);
}

TEST_F(PanelMotionTest, FollowMovesSidewaysWhenTheWindowMoved) {
    shown(caretAt(400, 500));
    // The caret moves 60 points as in a typed line, but the window's left edge moves 60 too, from
    // 50 to 110, so the bar goes along to 452.
    const auto moved = motion.follow(caretAt(460, 500, QRectF(110, 200, 800, 600)));
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->origin, QPointF(452, 454));
    // Rules that do not follow the caret take their own x at once.
    Filler::Target field = caretAt(400, 500);
    field.fieldRect = QRectF(100, 495, 600, 30);
    const auto underField = motion.follow(field);
    ASSERT_TRUE(underField);
    EXPECT_EQ(underField->by, QStringLiteral("caret_line"));
    // The left edge of the field, not the caret's 400 - 8.
    EXPECT_EQ(underField->origin.x(), 100);
}

TEST_F(PanelMotionTest, FollowRecordsTheTargetButMovesNothingWhileHiddenOrDragged) {
    ASSERT_TRUE(motion.place(caretAt(400, 500)));
    EXPECT_FALSE(motion.follow(caretAt(100, 300)));
    EXPECT_EQ(motion.lastTarget->caretRect, QRectF(100, 300, 0, 18));
    window.visible = true;
    // A press alone, without any movement, is enough to hold the bar still.
    ASSERT_TRUE(motion.mouseDown(QPointF(500, 470), QPointF(10, 10), 1)); // a pending drag
    EXPECT_FALSE(motion.follow(caretAt(100, 200)));
    EXPECT_EQ(window.frame.topLeft(), QPointF(392, 454));
    EXPECT_EQ(motion.lastTarget->caretRect, QRectF(100, 200, 0, 18));
}

TEST_F(PanelMotionTest, ANewerPlacementOvertakesASlide) {
    shown(caretAt(400, 500));
    ASSERT_TRUE(motion.follow(caretAt(120, 400)));
    time().advance(0.03);
    // Placed in the middle of the slide. What is left of the slide must write no more frames, or
    // the bar would end at 112, 354 and not here.
    ASSERT_TRUE(motion.place(caretAt(700, 600)));
    time().advance(0.2);
    EXPECT_EQ(window.frame, QRectF(692, 554, 300, 40));
    EXPECT_EQ(motion.anchoredTop, 594.0);
}

TEST_F(PanelMotionTest, AMovementUnderThreePointsIsNoDrag) {
    shown(caretAt(400, 500));
    const QPointF start(500, 470);
    ASSERT_TRUE(motion.mouseDown(start, QPointF(10, 10), 1));
    // The movement is taken, so the result is true, though the bar stays where it is below 3
    // points.
    EXPECT_TRUE(motion.mouseDragged(start + QPointF(2.9, 0)));
    EXPECT_TRUE(motion.mouseDragged(start + QPointF(2, 2))); // 2.83 points
    EXPECT_FALSE(motion.dragging);
    EXPECT_EQ(window.frame.topLeft(), QPointF(392, 454));
    EXPECT_TRUE(motion.mouseUp(start + QPointF(2, 2)));
    EXPECT_FALSE(motion.dragStart);
    EXPECT_TRUE(dragged.isEmpty());
    EXPECT_EQ(log.count(QStringLiteral("bar_drag")), 0);
}

TEST_F(PanelMotionTest, ADragKeepsTheSpotRelativeToTheWindow) {
    shown(caretAt(400, 500)); // window (50, 200, 800, 600): top at 800
    const int turn = motion.followTurn;
    const QPointF start(500, 470);
    ASSERT_TRUE(motion.mouseDown(start, QPointF(10, 10), 1));
    // Exactly 3 points do start a drag, and the bar then moves by the whole 3, from 392 to 395. No
    // edge is anchored until the release.
    EXPECT_TRUE(motion.mouseDragged(start + QPointF(3, 0)));
    EXPECT_TRUE(motion.dragging);
    EXPECT_EQ(motion.followTurn, turn + 1);
    EXPECT_FALSE(motion.anchoredTop);
    EXPECT_EQ(window.frame.topLeft(), QPointF(395, 454));
    EXPECT_TRUE(motion.mouseDragged(start + QPointF(-100, 200)));
    EXPECT_EQ(window.frame.topLeft(), QPointF(292, 654));
    // The release counts as a last movement: 392 - 100.5 = 291.5.
    EXPECT_TRUE(motion.mouseUp(start + QPointF(-100.5, 200)));
    EXPECT_FALSE(motion.dragging);
    EXPECT_EQ(window.frame.topLeft(), QPointF(291.5, 654));
    ASSERT_EQ(dragged.size(), 1);
    // Measured from the window's top left corner: 291.5 - 50 = 241.5 across, and 800 - 694 = 106
    // down to the bar's top at 654 + 40. The log keeps whole numbers, so it shows 241.
    const BarSpot spot{241.5, 106};
    EXPECT_EQ(dragged.first(), spot);
    EXPECT_EQ(motion.spot, spot);
    EXPECT_EQ(motion.lastPlacement, (Placement{QPointF(291.5, 654), true, QStringLiteral("dragged")}));
    EXPECT_EQ(motion.anchoredTop, 694.0);
    EXPECT_EQ(log.last(QStringLiteral("bar_drag")),
              (Log::Fields{{QStringLiteral("kept"), QStringLiteral("true")},
                           {QStringLiteral("dx"), QStringLiteral("241")},
                           {QStringLiteral("dy"), QStringLiteral("106")}}));
    // The rules now take the spot for this application.
    EXPECT_EQ(motion.place(caretAt(120, 300))->by, QStringLiteral("dragged"));
}

TEST_F(PanelMotionTest, ADropOverTheCaretsLineGoesBack) {
    shown(caretAt(400, 500));
    const QPointF start(500, 470);
    ASSERT_TRUE(motion.mouseDown(start, QPointF(10, 10), 1));
    EXPECT_TRUE(motion.mouseDragged(start + QPointF(0, 40))); // bar 494..534 over the caret 500..518
    // The release is still taken, but the spot is not kept: no callback, no change of spot, and
    // the bar slides back to its last placement.
    EXPECT_TRUE(motion.mouseUp(start + QPointF(0, 40)));
    EXPECT_TRUE(dragged.isEmpty());
    EXPECT_FALSE(motion.spot);
    EXPECT_EQ(log.last(QStringLiteral("bar_drag")),
              (Log::Fields{{QStringLiteral("kept"), QStringLiteral("false")},
                           {QStringLiteral("why"), QStringLiteral("covers_caret")}}));
    time().advance(0.2);
    EXPECT_EQ(window.frame, QRectF(392, 454, 300, 40));
    EXPECT_EQ(motion.lastPlacement->by, QStringLiteral("caret"));
}

TEST_F(PanelMotionTest, ADoubleClickForgetsTheSpotAndPlacesByTheRules) {
    // Puts the bar 20 points right of the window's left edge and its top 30 below the window's
    // top, at 70 and 770, whatever the caret says.
    motion.spot = BarSpot{20, 30};
    shown(caretAt(400, 500));
    EXPECT_EQ(motion.lastPlacement->by, QStringLiteral("dragged"));
    // The first click of the pair is an ordinary press and release without movement, so it leaves
    // the spot alone. The press that carries a count of 2 does the reset, before its own release.
    ASSERT_TRUE(motion.mouseDown(QPointF(500, 700), QPointF(10, 10), 1));
    EXPECT_TRUE(motion.mouseUp(QPointF(500, 700)));
    ASSERT_TRUE(motion.mouseDown(QPointF(500, 700), QPointF(10, 10), 2));
    EXPECT_FALSE(motion.spot);
    // The second press starts no drag, so the release that follows cannot store a new spot.
    EXPECT_FALSE(motion.dragStart);
    EXPECT_EQ(motion.lastPlacement->by, QStringLiteral("caret"));
    EXPECT_EQ(window.frame.topLeft(), QPointF(392, 454));
    EXPECT_EQ(log.count(QStringLiteral("bar_position_reset")), 1);
    EXPECT_EQ(dragged, (QList<std::optional<BarSpot>>{std::nullopt}));
    EXPECT_TRUE(motion.mouseUp(QPointF(500, 700)));
}

TEST_F(PanelMotionTest, APressOnAControlPassesThroughUntilItsRelease) {
    shown(caretAt(400, 500));
    // Judged by the second point given to mouseDown(), the one inside the bar: 50 is refused here,
    // while the screen point's 500 plays no part.
    motion.dragAllowed = [](QPointF p) { return p.x() > 100; };
    EXPECT_FALSE(motion.mouseDown(QPointF(500, 470), QPointF(50, 10), 1));
    EXPECT_TRUE(motion.passingMouse);
    // 100 points are far beyond the 3 of a drag, but the whole press belongs to the control until
    // the button is released.
    EXPECT_FALSE(motion.mouseDragged(QPointF(600, 470)));
    EXPECT_EQ(window.frame.topLeft(), QPointF(392, 454));
    EXPECT_FALSE(motion.mouseUp(QPointF(600, 470)));
    EXPECT_FALSE(motion.passingMouse);
    // A double-click on a control does not reset the spot either.
    motion.spot = BarSpot{1, 1};
    EXPECT_FALSE(motion.mouseDown(QPointF(500, 470), QPointF(50, 10), 2));
    EXPECT_EQ(motion.spot, (BarSpot{1, 1}));
}

} // namespace
