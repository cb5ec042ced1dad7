/*
 * Drives an OverlayPainting against a simulated desktop holding one 600 by 400 window, then reads
 * back what it left there: blocks and markers in the view, the panel's geometry and visibility,
 * the window order, and the input listeners. The constructor's flag decides whether panels really
 * go on screen; with false the painter keeps the same state but orders no window, so most tests of
 * pure bookkeeping use it. Time is virtual, so a timer or queued notice takes effect when a test
 * advances the clock or runs what is pending. Progress lives in a model shared by the whole
 * process, which the painter writes and stop resets.
 */
#include "Zephlet/Painting/OverlayPainting.h"

#include "Platform/KeyEvent.h"
#include "Support/SimTest.h"
#include "Zephlet/Painting/PaintTestSupport.h"

namespace {

// Segment rectangles are in the window's own points with y growing downward, while the window's
// frame is in global coordinates with y growing upward.
class OverlayPaintingTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // One fixed family keeps text measurements, and with them layout and truncation, the same
        // from run to run. The setting is global, so TearDown has to undo it.
        PaintFont::setFamilyForTesting(QStringLiteral("DejaVu Sans"));
        sim().desktop().setScreens({{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 1}});
        Platform::WindowInfo info;
        info.ownerPid = 77;
        info.frame = QRectF(100, 100, 600, 400);
        // The desktop hands out the id, so the watched window can be filled in only after this
        // call. Both must carry the same id, pid and frame for the overlay to be ordered against
        // the right window.
        watchedID = sim().desktop().addWindow(info);
        window.pid = 77;
        window.windowID = watchedID;
        window.frame = info.frame;
    }
    void TearDown() override {
        PaintFont::setFamilyForTesting({});
        SimTest::TearDown();
    }

    QList<Segment> chat() const {
        return {line(QStringLiteral("a"), {20, 20, 200, 20}), line(QStringLiteral("b"), {20, 80, 200, 20})};
    }

    quint32 watchedID = 0;
    WatchedWindow window;
};

TEST_F(OverlayPaintingTest, TranslationsOfUnknownSegmentsAreDropped) {
    OverlayPainting painter(false);
    // The segment "b" is missing here although its translation is given, which is the case under
    // test.
    painter.paint({chat()[0]}, {{"a", "A"}, {"b", "B"}}, window, {});
    ASSERT_TRUE(painter.view(watchedID));
    EXPECT_EQ(ids(painter.view(watchedID)->blocks()), QStringList{"a"});
    // "b" arriving later has no translation: the earlier one was dropped.
    painter.paint({chat()[1]}, {}, window, {});
    EXPECT_EQ(ids(painter.view(watchedID)->blocks()), QStringList{"a"});
    // Segments leave only through hide; hiding unknown ids still refreshes.
    painter.hide({"zz"});
    EXPECT_EQ(ids(painter.view(watchedID)->blocks()), QStringList{"a"});
    painter.hide({"a"});
    EXPECT_TRUE(painter.view(watchedID)->blocks().isEmpty());
    // A panel left without blocks or glow no longer counts as shown, though its view can still be
    // asked for.
    EXPECT_FALSE(painter.shown(watchedID));
}

TEST_F(OverlayPaintingTest, IdleProgressMakesNoOverlayButSetsTheSharedState) {
    OverlayPainting painter(false);
    // Starting from a busy state makes the later check for idle mean something, since idle could
    // otherwise just be what an earlier test left.
    WatchProgressModel::shared().setState(WatchProgress::translating);
    painter.progress(WatchProgress::idle, std::nullopt, window);
    EXPECT_EQ(painter.panel(watchedID), nullptr);
    EXPECT_EQ(WatchProgressModel::shared().state(), WatchProgress::idle);
    // Marks, moves and covers never make one.
    painter.marks({"a"}, {}, window);
    painter.move(window);
    painter.cover({QRectF(0, 0, 10, 10)}, window);
    EXPECT_EQ(painter.panel(watchedID), nullptr);
    painter.progress(WatchProgress::reading, std::nullopt, window);
    EXPECT_NE(painter.panel(watchedID), nullptr);
    EXPECT_EQ(WatchProgressModel::shared().state(), WatchProgress::reading);
    // The state was reading until here, so this shows that stop itself puts the shared model back.
    painter.stop();
    EXPECT_EQ(WatchProgressModel::shared().state(), WatchProgress::idle);
}

TEST_F(OverlayPaintingTest, ACoverReportedBeforeTheFirstPaintTakesEffect) {
    OverlayPainting painter(false);
    // No view exists yet, so the painter has to hold this list until paint makes one. The cover
    // spans 0 to 300 across and 0 to 50 down, which takes in the whole of line "a" at (20, 20,
    // 200, 20).
    painter.cover({QRectF(0, 0, 300, 50)}, window);
    painter.paint(chat(), {{"a", "A"}, {"b", "B"}}, window, {});
    EXPECT_EQ(painter.view(watchedID)->covered(), (QList<QRectF>{QRectF(0, 0, 300, 50)}));
    ASSERT_FALSE(painter.view(watchedID)->blocks().isEmpty());
    EXPECT_TRUE(painter.view(watchedID)->isCovered(painter.view(watchedID)->blocks()[0].rect));
}

TEST_F(OverlayPaintingTest, AfterHideAllProgressShowsTheGlowButNotTheBlocks) {
    OverlayPainting painter(true);
    painter.paint(chat(), {{"a", "A"}, {"b", "B"}}, window, {});
    EXPECT_TRUE(painter.shown(watchedID));
    // The panel is hidden but kept, which is why it can still be dereferenced below.
    painter.hideAll();
    EXPECT_FALSE(painter.shown(watchedID));
    EXPECT_FALSE(painter.panel(watchedID)->isVisible());
    painter.progress(WatchProgress::reading, std::nullopt, window);
    EXPECT_TRUE(painter.shown(watchedID));
    EXPECT_TRUE(painter.panel(watchedID)->isVisible());
    EXPECT_EQ(painter.view(watchedID)->glowState(), WatchProgress::reading);
    EXPECT_FALSE(painter.view(watchedID)->drawsBlocks());
    // The next paint shows them again.
    painter.paint({}, {}, window, {});
    EXPECT_TRUE(painter.view(watchedID)->drawsBlocks());
}

TEST_F(OverlayPaintingTest, AMoveKeepingTheSizeOnlyMovesThePanel) {
    OverlayPainting painter(false);
    painter.paint(chat(), {{"a", "A"}, {"b", "B"}}, window, {});
    OverlayView* view = painter.view(watchedID);
    // Throws away the areas marked by the first paint, so that what is read after the move comes
    // from the move alone.
    view->takeMarked();
    WatchedWindow moved = window;
    // With y growing upward, -30 takes the window 30 points down the screen: its top edge goes
    // from 500 to 470.
    moved.frame.translate(50, -30);
    painter.move(moved);
    time().advance(0.1); // the follower's snap
    EXPECT_TRUE(view->takeMarked().isEmpty());
    EXPECT_EQ(painter.panel(watchedID)->geometry(), Platform::Coordinates::toQt(moved.frame));
    // A new size lays the blocks out again, for the new height.
    WatchedWindow resized = moved;
    // Line "b" spans 80 to 100, so it no longer fits whole in a window 90 points high.
    resized.frame.setHeight(90);
    painter.move(resized);
    EXPECT_EQ(painter.panel(watchedID)->size(), QSize(600, 90));
}

TEST_F(OverlayPaintingTest, MarkersSitLeftOfTheirLineButNeverOffTheWindow) {
    OverlayPainting painter(false);
    // The last argument is the height of one line: "edge" is 30 points tall, but its marker is
    // centred on a first line of 20.
    QList<Segment> segments = {line("edge", {0, 20, 200, 30}, 20), line("in", {50, 80, 200, 20})};
    painter.paint(segments, {}, window, {});
    // Three ids go in and two markers come out, as "gone" names no segment.
    painter.marks({"edge", "gone"}, {"in"}, window);
    const QList<PaintMarker> markers = painter.view(watchedID)->markers();
    ASSERT_EQ(markers.size(), 2);
    // A marker is 6 points wide and starts 8 left of its line. Here 0 - 8 would be off the window,
    // so x stops at 1; y is 20 + 20 / 2 - 3 = 27. For "in" the same sums give 50 - 8 = 42 and 80 +
    // 10 - 3 = 87.
    EXPECT_EQ(markers[0], (PaintMarker{"edge", PaintMarker::Kind::pending, QRectF(1, 27, 6, 6)}));
    EXPECT_EQ(markers[1], (PaintMarker{"in", PaintMarker::Kind::unsure, QRectF(42, 87, 6, 6)}));
    // A translated segment shows no marker.
    painter.paint({}, {{"in", "IN"}}, window, {});
    EXPECT_EQ(painter.view(watchedID)->markers().size(), 1);
}

TEST_F(OverlayPaintingTest, OffScreenOrdersNothingAndListensToNothing) {
    OverlayPainting painter(false);
    const QString longText = QStringLiteral("a translation much too long for its little line, cut short");
    painter.paint({line("a", {20, 20, 60, 20})}, {{"a", longText}}, window, {});
    ASSERT_TRUE(painter.view(watchedID)->blocks().value(0).truncated);
    // The painter's own notion of shown is separate from the widget's visibility, and off screen
    // the two differ.
    EXPECT_TRUE(painter.shown(watchedID));
    EXPECT_FALSE(painter.panel(watchedID)->isVisible());
    EXPECT_TRUE(sim().windowOrder().orders().isEmpty());
    EXPECT_EQ(sim().inputMonitor().modifierListeners(), 0);
    EXPECT_EQ(sim().inputMonitor().mouseListeners(), 0);
    EXPECT_TRUE(painter.hover().listening());
    // The lookup skips the topmost-window check: window (100,100,600,400)
    // in global coordinates; the block's top-left is 20 points in.
    const auto found = painter.truncatedBlock(QPointF(100 + 30, 500 - 30));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->first, QStringLiteral("a"));
    EXPECT_EQ(found->second, longText);
    // 300 points in is far right of the line, which ends at 80, so the lookup finds nothing at the
    // same height.
    EXPECT_FALSE(painter.truncatedBlock(QPointF(100 + 300, 500 - 30)));
}

// Raised by its user, the watched window goes over the overlay: the overlay
// is back above it on the desktop's stack notice, and at the next 0.25 s
// tick on a desktop that tells nothing.
TEST_F(OverlayPaintingTest, TheOverlayIsBackAboveItsRaisedWindow) {
    OverlayPainting painter(true);
    painter.paint(chat(), {{"a", "A"}, {"b", "B"}}, window, {});
    const quint32 ours = Platform::windowNumber(painter.panel(watchedID)->windowHandle());
    ASSERT_NE(ours, 0u);
    EXPECT_EQ(sim().windowOrder().orders().value(0), (std::pair{ours, watchedID}));
    // The stack runs from front to back, so the overlay must come directly before its window, with
    // nothing between them.
    auto above = [&] {
        const QList<quint32> stack = sim().windowOrder().stack();
        return stack.indexOf(ours) + 1 == stack.indexOf(watchedID);
    };
    EXPECT_TRUE(above());
    EXPECT_EQ(sim().desktop().stackObserverCount(), 1);
    time().advance(0.1); // out of step with the tick
    sim().windowOrder().raise(watchedID);
    EXPECT_FALSE(above());
    // Runs the queued notice without moving the clock, so the tick cannot be what puts the overlay
    // back.
    time().runPending();
    EXPECT_TRUE(above()) << "not back on the stack notice";
    // The false raises the window without a stack notice, which leaves the timer as the way back.
    // It is 0.1 s into the period, so 0.15 s more reaches the tick.
    sim().windowOrder().raise(watchedID, false);
    time().runPending();
    EXPECT_FALSE(above());
    time().advance(0.15);
    EXPECT_TRUE(above()) << "not back at the tick";
    // Peek and hover listen on screen.
    EXPECT_EQ(sim().inputMonitor().modifierListeners(), 1);
    painter.stop();
    EXPECT_EQ(sim().inputMonitor().modifierListeners(), 0);
    EXPECT_EQ(sim().desktop().stackObserverCount(), 0);
    const auto count = sim().windowOrder().orders().size();
    // A second would hold four ticks; an unchanged count of orders shows that the timer ended with
    // stop.
    time().advance(1);
    EXPECT_EQ(sim().windowOrder().orders().size(), count);
}

TEST_F(OverlayPaintingTest, HoldingOptionHidesTheBlocksOfEveryOverlay) {
    OverlayPainting painter(true);
    painter.paint(chat(), {{"a", "A"}, {"b", "B"}}, window, {});
    auto& input = sim().inputMonitor();
    input.setModifiers(Platform::KeyFlags::option);
    // Long enough for the held key to count as a peek. Letting go needs no such wait, just the
    // pending events.
    time().advance(0.35);
    EXPECT_TRUE(painter.peeking());
    EXPECT_FALSE(painter.view(watchedID)->drawsBlocks());
    input.setModifiers(0);
    time().runPending();
    EXPECT_FALSE(painter.peeking());
    EXPECT_TRUE(painter.view(watchedID)->drawsBlocks());
}

TEST_F(OverlayPaintingTest, WithoutACompositorThePanelIsShapedAndMadeAgainWhenOneStarts) {
    // Set and delivered before the painter exists, so its first panel is already made for a
    // desktop without transparency.
    sim().windowOrder().setCompositing(false);
    time().runPending();
    OverlayPainting painter(true);
    painter.paint(chat(), {{"a", "A"}, {"b", "B"}}, window, {});
    QWidget* panel = painter.panel(watchedID);
    EXPECT_FALSE(panel->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_FALSE(panel->mask().isEmpty());
    // The mask follows the blocks: (25, 25) is inside line "a", while (400, 300) is away from both
    // lines.
    EXPECT_TRUE(panel->mask().contains(QPoint(25, 25)));
    EXPECT_FALSE(panel->mask().contains(QPoint(400, 300)));
    EXPECT_FALSE(painter.view(watchedID)->fading()); // drawn at once
    sim().windowOrder().setCompositing(true);
    time().runPending();
    // Asked for again because the panel is replaced; the earlier pointer must not be used from
    // here on.
    QWidget* made = painter.panel(watchedID);
    EXPECT_TRUE(made->testAttribute(Qt::WA_TranslucentBackground));
    EXPECT_TRUE(made->isVisible());
    EXPECT_EQ(painter.view(watchedID)->parentWidget(), made);
}

} // namespace
