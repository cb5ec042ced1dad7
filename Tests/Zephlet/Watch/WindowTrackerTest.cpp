#include <gtest/gtest.h>

#include "Support/SimTest.h"
#include "Zephlet/Watch/PollingWindowTracker.h"

// Following the watched window's frame on virtual time: moves, the end of
// a move, hiding, the window's end and the nudges that wake the poll.
namespace {

class WindowTrackerTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        Platform::WindowInfo info;
        info.ownerPid = 42;
        info.frame = QRectF(100, 100, 400, 300);
        number = sim().desktop().addWindow(info);
        tracker = std::make_unique<PollingWindowTracker>();
        auto read = tracker->look;
        tracker->look = [this, read](quint32 id) {
            ++looks;
            return read(id);
        };
        tracker->onMoved() = [this](const QRectF& f) { reports << QStringLiteral("moved %1,%2").arg(f.x()).arg(f.y()); };
        tracker->onMoveEnded() = [this](const QRectF& f) {
            reports << QStringLiteral("end %1,%2").arg(f.x()).arg(f.y());
        };
        tracker->onHidden() = [this] { reports << QStringLiteral("hidden"); };
        tracker->onGone() = [this] { reports << QStringLiteral("gone"); };
        WatchedWindow window;
        window.windowID = number;
        window.frame = info.frame;
        tracker->start(window);
    }
    void TearDown() override {
        tracker.reset();
        SimTest::TearDown();
    }

    quint32 number = 0;
    std::unique_ptr<PollingWindowTracker> tracker;
    int looks = 0;
    QStringList reports;
};

TEST_F(WindowTrackerTest, AStillWindowIsLookedAtEveryThreeTenthsWithoutReports) {
    time().advance(3.0 + 1e-6);
    EXPECT_EQ(looks, 10);
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_DOUBLE_EQ(tracker->interval(), PollingWindowTracker::kSlow);
}

TEST_F(WindowTrackerTest, ADragReportsEveryFrameThenOneMoveEnd) {
    time().advance(0.3 + 1e-6);
    // The user presses on the title bar: the poll speeds up at once.
    sim().desktop().setLeftButtonHeld(true);
    sim().desktop().click(QPointF(300, 395));
    time().runPending();
    time().advance(PollingWindowTracker::kFast);
    EXPECT_DOUBLE_EQ(tracker->interval(), PollingWindowTracker::kFast);
    for (int i = 1; i <= 5; ++i) {
        sim().desktop().moveWindow(number, QRectF(100 + 10 * i, 100, 400, 300));
        time().advance(PollingWindowTracker::kFast);
    }
    sim().desktop().setLeftButtonHeld(false);
    EXPECT_EQ(reports, (QStringList{"moved 110,100", "moved 120,100", "moved 130,100", "moved 140,100",
                                    "moved 150,100"}));
    time().advance(0.25);
    EXPECT_EQ(reports.size(), 5);
    time().advance(0.1);
    EXPECT_EQ(reports.last(), "end 150,100");
    time().advance(1.0);
    EXPECT_EQ(reports.size(), 6);
    EXPECT_DOUBLE_EQ(tracker->interval(), PollingWindowTracker::kSlow);
}

TEST_F(WindowTrackerTest, MinimiseHidesOnceAndRestoreIsAMoveThenAMoveEnd) {
    sim().desktop().minimizeWindow(number);
    time().advance(2.0);
    EXPECT_EQ(reports, QStringList{"hidden"});
    sim().desktop().restoreWindow(number);
    time().advance(1.0);
    EXPECT_EQ(reports, (QStringList{"hidden", "moved 100,100", "end 100,100"}));
}

TEST_F(WindowTrackerTest, ACloseReportsGoneAndStopsTracking) {
    sim().desktop().closeWindow(number);
    time().advance(0.5);
    EXPECT_EQ(reports, QStringList{"gone"});
    EXPECT_FALSE(tracker->isTracking());
    const int seen = looks;
    tracker->nudge();
    time().advance(2.0);
    EXPECT_EQ(looks, seen);
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(WindowTrackerTest, NudgesCloseTogetherMergeIntoOneLook) {
    time().advance(0.1);
    tracker->nudge();
    time().advance(0.005);
    tracker->nudge();
    EXPECT_EQ(looks, 1);
    // The second look 10 ms after the first nudge, as the window may only
    // start to move then.
    time().advance(0.006);
    EXPECT_EQ(looks, 2);
}

TEST_F(WindowTrackerTest, TheDesktopsNoticeWakesTheTrackerBeforeTheSlowPoll) {
    time().advance(0.1);
    sim().desktop().moveWindow(number, QRectF(200, 100, 400, 300));
    time().runPending();
    EXPECT_EQ(reports, QStringList{"moved 200,100"});
}

// Where the desktop's notices tell of every change, the slow look is only
// a safety net and runs every 2 s; a desktop that may miss one keeps the
// 0.3 s look. Either way a move, a minimise, a restore and the window's end
// are reported on the notice, no later than with the fast look, and a
// change no notice told of is still found by the next slow look.
TEST_F(WindowTrackerTest, CompleteNoticesSlowTheLookButNoChangeIsSeenLater) {
    struct Case {
        bool complete;
        double slow;
    };
    for (const Case c : {Case{false, PollingWindowTracker::kSlow}, Case{true, PollingWindowTracker::kSafety}}) {
        SCOPED_TRACE(c.complete ? "complete notices" : "no promise");
        sim().desktop().setNoticesComplete(c.complete);
        Platform::WindowInfo info;
        info.ownerPid = 43;
        info.frame = QRectF(10, 10, 300, 200);
        const quint32 id = sim().desktop().addWindow(info);
        WatchedWindow watched;
        watched.windowID = id;
        watched.frame = info.frame;
        tracker->start(watched);
        reports.clear();
        looks = 0;
        EXPECT_DOUBLE_EQ(tracker->interval(), c.slow);
        time().advance(6.0 + 1e-6);
        EXPECT_EQ(looks, int(6.0 / c.slow + 1e-6));
        EXPECT_TRUE(reports.isEmpty());

        sim().desktop().moveWindow(id, QRectF(50, 10, 300, 200));
        time().runPending();
        EXPECT_EQ(reports, QStringList{"moved 50,10"});
        time().advance(PollingWindowTracker::kSettle + 2 * PollingWindowTracker::kFast);
        EXPECT_EQ(reports.last(), "end 50,10");
        EXPECT_DOUBLE_EQ(tracker->interval(), c.slow);

        reports.clear();
        sim().desktop().minimizeWindow(id);
        time().runPending();
        EXPECT_EQ(reports, QStringList{"hidden"});
        time().advance(0.05);
        sim().desktop().restoreWindow(id);
        time().runPending();
        EXPECT_EQ(reports, (QStringList{"hidden", "moved 50,10"}));
        time().advance(1.0);

        // A change nobody told of: the window list unreadable for a while.
        reports.clear();
        sim().desktop().setWindowListReadable(false);
        time().advance(c.slow + 1e-6);
        EXPECT_EQ(reports, QStringList{"hidden"});
        sim().desktop().setWindowListReadable(true);
        time().advance(c.slow + PollingWindowTracker::kSettle + 0.1);
        EXPECT_EQ(reports, (QStringList{"hidden", "moved 50,10", "end 50,10"}));

        reports.clear();
        sim().desktop().closeWindow(id);
        time().runPending();
        EXPECT_EQ(reports, QStringList{"gone"});
        EXPECT_FALSE(tracker->isTracking());
        time().advance(0.1);
    }
}

TEST_F(WindowTrackerTest, AnUnreadableWindowListIsOffScreenNotGone) {
    sim().desktop().setWindowListReadable(false);
    time().advance(1.0);
    EXPECT_EQ(reports, QStringList{"hidden"});
    EXPECT_TRUE(tracker->isTracking());
    sim().desktop().setWindowListReadable(true);
    time().advance(1.0);
    EXPECT_EQ(reports, (QStringList{"hidden", "moved 100,100", "end 100,100"}));
}

} // namespace
