/*
 * Tests window tracking in two layers. A table first drives the bare rules with hand-written
 * times, so delays can be checked to the millisecond with no clock or desktop. The fixture tests
 * then run the full tracker on the simulated desktop, where notices, polls and mouse events must
 * lead to the same reports. In both layers a change opens a move, further changes keep it open,
 * and a remeasure with one reason closes it once things are quiet.
 */
#include "Zephlet/PasteBox/PasteBoxTracker.h"
#include "Zephlet/PasteBox/TrackLogic.h"

#include <gtest/gtest.h>

#include "Platform/Sim/SimWindowWatch.h"
#include "Support/SimTest.h"

using namespace PasteBox;
using Out = TrackLogic::Output;

namespace PasteBox {
// Googletest finds this printer by argument-dependent lookup, so it has to sit in the namespace of
// the printed type. The reason is read for a remeasure only.
inline void PrintTo(const TrackLogic::Output& o, std::ostream* os) {
    *os << (o.kind == Out::moveBegan ? "moveBegan" : o.kind == Out::gone ? "gone" : "remeasure ")
        << (o.kind == Out::remeasure ? name(o.why).toStdString() : "");
}
} // namespace PasteBox

namespace {

const QRectF kFrame(100, 100, 600, 400);

// A window ID of 0 leaves the tracker to find the window itself; tests that pass a real ID skip
// that search.
Box chatBox(quint32 windowID = 0) {
    Box box;
    box.pid = 7;
    box.windowID = windowID;
    box.windowFrame = kFrame;
    box.textArea = QRectF(125, 149, 550, 70); // the divider band: y 219 to 269
    return box;
}

// One timed input to the rules. The frame matters only to "seen" and the point only to "down"; the
// default point is inside the window but below the divider band, so a plain press there starts no
// move.
struct Step {
    enum Kind { seen, hidden, tick, held, down, drag, up, upElsewhere, space, activate, appearance, vanish };
    double t;
    Kind kind;
    QRectF frame = kFrame;
    QPointF at = QPointF(300, 300);
};

TEST(TrackLogicTest, EdgeCaseTable) {
    const QPointF onDivider(300, 240);
    // Offsets count from the starting frame, not from the previous step: moved(10) then moved(20)
    // is two shifts of 10.
    const auto moved = [](double dx) { return kFrame.translated(dx, 0); };
    const Out began{Out::moveBegan};
    // Ticks sit just either side of a deadline. In the title-bar drag the last movement is at 1.1,
    // so 1.179 is silent and 1.181 reports; the release at 1.15 does not restart the 0.08 s. In
    // the divider drag the frame stays put, and the wait runs from the release at 1.1. A desktop
    // switch waits 0.15 s instead.
    const struct {
        const char* name;
        QList<Step> steps;
        // The complete expected list in order, so an extra report fails a case just as a missing
        // one does.
        QList<std::pair<double, Out>> want;
    } cases[] = {
        {"title-bar drag",
         {{1.0, Step::seen, moved(10)}, {1.05, Step::held}, {1.1, Step::seen, moved(20)}, {1.15, Step::up},
          {1.179, Step::tick}, {1.181, Step::tick}},
         {{1.0, began}, {1.181, Out::again(Remeasure::windowMoved)}}},
        {"jitter under half a point",
         {{1.0, Step::seen, QRectF(100.4, 99.6, 600.4, 399.6)}, {1.3, Step::tick}},
         {}},
        {"divider drag",
         {{0.5, Step::down, kFrame, onDivider}, {0.6, Step::drag}, {1.0, Step::held}, {1.1, Step::up},
          {1.179, Step::tick}, {1.181, Step::tick}},
         {{0.6, began}, {1.181, Out::again(Remeasure::mouseUp)}}},
        {"a press elsewhere and a drag move nothing",
         {{0.5, Step::down}, {0.6, Step::drag}, {0.7, Step::tick}},
         {}},
        {"click inside the window", {{0.5, Step::down}, {0.5, Step::up}}, {{0.5, Out::again(Remeasure::mouseUp)}}},
        {"click in another application", {{0.5, Step::down}, {0.5, Step::upElsewhere}}, {}},
        {"minimise and restore",
         {{1.0, Step::hidden}, {2.0, Step::tick}, {3.0, Step::seen}, {3.079, Step::tick}, {3.081, Step::tick}},
         {{1.0, began}, {3.081, Out::again(Remeasure::windowMoved)}}},
        {"desktop switch",
         {{1.0, Step::space}, {1.149, Step::tick}, {1.151, Step::tick}},
         {{1.0, began}, {1.151, Out::again(Remeasure::spaceChanged)}}},
        {"a desktop switch during a move takes over its reason",
         {{1.0, Step::seen, moved(5)}, {1.01, Step::space}, {1.2, Step::tick}},
         {{1.0, began}, {1.2, Out::again(Remeasure::spaceChanged)}}},
        {"theme change during a drag waits for the move's end",
         {{1.0, Step::seen, moved(5)}, {1.01, Step::appearance}, {1.2, Step::held}, {1.4, Step::tick}},
         {{1.0, began}, {1.4, Out::again(Remeasure::windowMoved)}, {1.4, Out::again(Remeasure::appearanceChanged)}}},
        {"theme change while still",
         {{1.0, Step::appearance}, {1.2, Step::tick}, {1.3, Step::tick}},
         {{1.3, Out::again(Remeasure::appearanceChanged)}}},
        {"activation while still, not while moving",
         {{1.0, Step::activate}, {1.1, Step::seen, moved(5)}, {1.12, Step::activate}},
         {{1.0, Out::again(Remeasure::appActivated)}, {1.1, began}}},
        {"closed window",
         {{1.0, Step::vanish}},
         {{1.0, began}, {1.0, Out::again(Remeasure::windowMoved)}, {1.0, Out{Out::gone}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case gets fresh logic, so no open move or pending theme change leaks into the
        // next.
        TrackLogic logic = TrackLogic::following(chatBox(), kFrame);
        QList<std::pair<double, Out>> got;
        for (const Step& s : c.steps) {
            TrackLogic::Outputs outs;
            switch (s.kind) {
            case Step::seen: outs = logic.seen(s.frame, s.t); break;
            case Step::hidden: outs = logic.seen(std::nullopt, s.t); break;
            case Step::tick: outs = logic.tick(s.t, false); break;
            // A held button keeps a move open however long the frame has been still: in the theme
            // case the tick at 1.2 is past the 0.08 s but reports nothing.
            case Step::held: outs = logic.tick(s.t, true); break;
            case Step::down: outs = logic.mouseDown(s.at); break;
            case Step::drag: outs = logic.dragged(); break;
            case Step::up: outs = logic.mouseUp(s.t, true); break;
            case Step::upElsewhere: outs = logic.mouseUp(s.t, false); break;
            case Step::space: outs = logic.spaceChanged(s.t); break;
            case Step::activate: outs = logic.activated(); break;
            case Step::appearance: outs = logic.appearanceChanged(s.t); break;
            case Step::vanish: outs = logic.vanished(); break;
            }
            // One step can yield several outputs, all stamped with its time; "vanish" gives three
            // at once.
            for (const Out& o : outs) got.append({s.t, o});
        }
        EXPECT_EQ(got, c.want);
    }
}

class PasteBoxTrackerTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim().desktop().setListsOwnWindows(false);
        sim().desktop().launch({7, QStringLiteral("com.tencent.xinWeChat"), QStringLiteral("Chat")});
        // Clicks count only while this application is in front; one test clears this to show it.
        sim().desktop().setFrontmost(7);
        Platform::WindowInfo w;
        w.ownerPid = 7;
        w.frame = kFrame;
        window = sim().desktop().addWindow(w);
        // Handlers log text without times, so these tests check order and reasons, while the clock
        // steps between checks bound the delays. The end of tracking is read from tracking()
        // instead.
        tracker.onMoveBegan = [this] { heard << QStringLiteral("moveBegan"); };
        tracker.onRemeasure = [this](Remeasure why) { heard << QStringLiteral("remeasure ") + name(why); };
    }
    void TearDown() override {
        // The tracker listens to the simulated desktop, so it is stopped before the base class
        // takes that down.
        tracker.stop();
        SimTest::TearDown();
    }
    quint32 window = 0;
    PasteBoxTracker tracker;
    QStringList heard;
};

TEST_F(PasteBoxTrackerTest, FindsTheWindowAndFollowsAMove) {
    tracker.start(chatBox());
    EXPECT_EQ(tracker.windowID(), window);
    time().advance(1);
    EXPECT_TRUE(heard.isEmpty());
    sim().desktop().moveWindow(window, kFrame.translated(30, 0));
    time().runPending(); // the desktop's notice, before any poll
    EXPECT_EQ(heard, QStringList{"moveBegan"});
    time().advance(0.3); // quiet for 0.08 s, seen at the next poll
    EXPECT_EQ(heard, (QStringList{"moveBegan", "remeasure windowMoved"}));
}

TEST_F(PasteBoxTrackerTest, ClicksInsideAndElsewhere) {
    tracker.start(chatBox(window));
    auto& mouse = sim().inputMonitor();
    mouse.leftDown(QPointF(300, 300));
    mouse.leftUp(QPointF(300, 300));
    time().runPending();
    EXPECT_EQ(heard, QStringList{"remeasure mouseUp"});
    heard.clear();
    // The same click at the same point is now ignored, since the application no longer has the
    // front.
    sim().desktop().setFrontmost(std::nullopt);
    mouse.leftDown(QPointF(300, 300));
    mouse.leftUp(QPointF(300, 300));
    time().runPending();
    EXPECT_TRUE(heard.isEmpty());
}

TEST_F(PasteBoxTrackerTest, MinimisedThenClosed) {
    tracker.start(chatBox(window));
    sim().desktop().setWindowOnScreen(window, false);
    time().advance(0.3);
    EXPECT_EQ(heard, QStringList{"moveBegan"});
    time().advance(2);
    EXPECT_EQ(heard, QStringList{"moveBegan"}); // held open while hidden
    sim().desktop().setWindowOnScreen(window, true);
    time().advance(0.2);
    EXPECT_EQ(heard, (QStringList{"moveBegan", "remeasure windowMoved"}));
    heard.clear();
    // With no move open, losing the window has to report both the start and the remeasure before
    // tracking ends.
    sim().desktop().removeWindow(window);
    time().advance(0.3);
    EXPECT_EQ(heard, (QStringList{"moveBegan", "remeasure windowMoved"}));
    EXPECT_FALSE(tracker.tracking());
    time().advance(2);
    EXPECT_EQ(heard.size(), 2); // a stopped tracker is quiet
}

TEST_F(PasteBoxTrackerTest, AHandlerThatRestartsDropsTheRest) {
    tracker.start(chatBox(window));
    tracker.onRemeasure = [this](Remeasure why) {
        heard << QStringLiteral("remeasure ") + name(why);
        // Restarting from inside the handler is allowed. Outputs still queued from the old run
        // must then be dropped, or the "gone" that follows would end the new one.
        tracker.start(chatBox(window));
    };
    sim().desktop().removeWindow(window);
    // Reading the frame directly finds the loss at once, without advancing the clock to a poll.
    tracker.readFrame();
    EXPECT_EQ(heard, (QStringList{"moveBegan", "remeasure windowMoved"}));
    EXPECT_TRUE(tracker.tracking()); // "gone" was voided by the restart
}

TEST_F(PasteBoxTrackerTest, ActivationAndDesktopNotices) {
    tracker.start(chatBox(window));
    sim().desktop().activate(7);
    time().runPending();
    EXPECT_EQ(heard, QStringList{"remeasure appActivated"});
    heard.clear();
    // The window stays on the desktop the user leaves: the switch is the
    // reason, not the window going off screen.
    Platform::Sim::SimWindowWatch::of(sim().desktop()).setWindowDesktop(window, 0);
    time().runPending();
    Platform::Sim::SimWindowWatch::of(sim().desktop()).switchDesktop(1);
    time().runPending();
    EXPECT_EQ(heard, QStringList{"moveBegan"});
    // Coming back while the move is still open adds no second "moveBegan", and the reason stays
    // the switch although the window also reappears.
    Platform::Sim::SimWindowWatch::of(sim().desktop()).switchDesktop(0);
    time().advance(0.3);
    EXPECT_EQ(heard, (QStringList{"moveBegan", "remeasure spaceChanged"}));
    heard.clear();
    Platform::Sim::SimWindowWatch::of(sim().desktop()).setWindowDark(window, true);
    // A theme change is held back longer than a move: the table expects silence after 0.2 s and a
    // report at 0.3 s, so half a second is ample.
    time().advance(0.5);
    EXPECT_EQ(heard, QStringList{"remeasure appearanceChanged"});
    heard.clear();
    Platform::Sim::SimWindowWatch::of(sim().desktop()).setWindowDark(window + 1, true); // another window's look
    time().advance(0.5);
    EXPECT_TRUE(heard.isEmpty());
}

TEST_F(PasteBoxTrackerTest, WindowNoticesArriveBeforeThePoll) {
    tracker.start(chatBox(window));
    sim().desktop().moveWindow(window, kFrame.translated(0, 12));
    time().runPending();
    EXPECT_EQ(heard, QStringList{"moveBegan"});
    // The move is still open here, so closing adds only its remeasure, at once and without the
    // quiet wait.
    sim().desktop().closeWindow(window);
    time().runPending();
    EXPECT_FALSE(tracker.tracking());
    // A stopped tracker has let go of every notice.
    Platform::Sim::SimWindowWatch::of(sim().desktop()).switchDesktop(2);
    time().advance(1);
    EXPECT_EQ(heard, (QStringList{"moveBegan", "remeasure windowMoved"}));
}

} // namespace
