#include <gtest/gtest.h>

#include "Platform/Sim/SimWindowWatch.h"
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

// Where the desktop's notices tell of every change, a still window is not
// looked at; a desktop that may miss one keeps the 0.3 s look. Either way
// a move, a minimise, a restore, a desktop switch and the window's end are
// reported on the notice, no later than with the fast look; a window list
// that cannot be read is asked again every 0.3 s until it reads, and on the
// looking desktop a change no notice told of is found by the next look.
TEST_F(WindowTrackerTest, CompleteNoticesEndTheStillLooksButNoChangeIsSeenLater) {
    struct Case {
        bool complete;
        double slow; // 0: no look
    };
    for (const Case c : {Case{false, PollingWindowTracker::kSlow}, Case{true, 0}}) {
        SCOPED_TRACE(c.complete ? "complete notices" : "no promise");
        sim().desktop().setNoticesComplete(c.complete);
        Platform::WindowInfo info;
        info.ownerPid = 43;
        info.frame = QRectF(10, 10, 300, 200);
        const quint32 id = sim().desktop().addWindow(info);
        WatchedWindow watched;
        watched.windowID = id;
        watched.frame = info.frame;
        looks = 0;
        tracker->start(watched);
        time().runPending(); // with no poll, the one look after the notices are asked for
        EXPECT_EQ(looks, c.complete ? 1 : 0);
        reports.clear();
        looks = 0;
        EXPECT_DOUBLE_EQ(tracker->interval(), c.slow);
        EXPECT_TRUE(tracker->isTracking());
        time().advance(6.0 + 1e-6);
        EXPECT_EQ(looks, c.slow > 0 ? int(6.0 / c.slow + 1e-6) : 0);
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

        // The user switches desktops (the window stays where it was).
        looks = 0;
        Platform::Sim::SimWindowWatch::of(sim().desktop()).switchDesktop(c.complete ? 2 : 1);
        time().runPending();
        EXPECT_GE(looks, 1);
        time().advance(1.0);
        EXPECT_DOUBLE_EQ(tracker->interval(), c.slow);

        // The window list unreadable for a while: nobody tells of that, so
        // on the looking desktop the next look finds it, on the other the
        // next press; either way it is asked again until it reads.
        reports.clear();
        sim().desktop().setWindowListReadable(false);
        if (c.complete) {
            time().advance(1.0);
            EXPECT_TRUE(reports.isEmpty());
            sim().desktop().click(QPointF(60, 20));
            time().runPending();
        } else {
            time().advance(c.slow + 1e-6);
        }
        EXPECT_EQ(reports, QStringList{"hidden"});
        sim().desktop().setWindowListReadable(true);
        time().advance(PollingWindowTracker::kSlow + PollingWindowTracker::kSettle + 0.1);
        EXPECT_EQ(reports, (QStringList{"hidden", "moved 50,10", "end 50,10"}));
        EXPECT_DOUBLE_EQ(tracker->interval(), c.slow);

        reports.clear();
        sim().desktop().closeWindow(id);
        time().runPending();
        EXPECT_EQ(reports, QStringList{"gone"});
        EXPECT_FALSE(tracker->isTracking());
        time().advance(0.1);
    }
}

// Where only notices bring looks, each notice is followed by a look that
// sees at least what it told, however close together they come: a window
// manager switching back to the window's desktop announces the switch
// before it shows the window, whose own notice then comes a few
// milliseconds after the look the first one brought; and a window that
// changed between the watch's reading of its frame and the tracker's start
// told nobody.
TEST_F(WindowTrackerTest, EveryNoticeIsFollowedByALookThatSeesWhatItTold) {
    using Presence = Platform::WindowList::Presence;
    const Presence shown{true, QRectF(100, 100, 400, 300)};
    const Presence away{true, std::nullopt};
    const Presence moved{true, QRectF(180, 100, 400, 300)};
    struct Case {
        const char* name;
        Presence before;   // what looks see until the second notice
        double gap;        // seconds from the first notice to the second
        Presence after;    // what the window is from the second notice on
        QStringList expected;
    };
    const Case cases[] = {
        {"back on its desktop", away, 0.005, shown, {"hidden", "moved 100,100", "end 100,100"}},
        {"back after the second look", away, 0.012, shown, {"hidden", "moved 100,100", "end 100,100"}},
        {"back at once", away, 0.0, shown, {"hidden", "moved 100,100", "end 100,100"}},
        {"left for another desktop", shown, 0.005, away, {"hidden"}},
        {"moved by the window manager", shown, 0.004, moved, {"moved 180,100", "end 180,100"}},
    };
    sim().desktop().setNoticesComplete(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Presence now = shown;
        tracker->look = [this, &now](quint32) {
            ++looks;
            return std::optional(now);
        };
        WatchedWindow watched;
        watched.windowID = number;
        watched.frame = QRectF(100, 100, 400, 300);
        tracker->start(watched);
        ASSERT_DOUBLE_EQ(tracker->interval(), 0);
        time().advance(1.0);
        reports.clear();
        ASSERT_TRUE(reports.isEmpty());
        now = c.before;
        if (!c.before.frame) {
            // Left for another desktop a while ago.
            tracker->nudge();
            time().advance(1.0);
            ASSERT_EQ(reports, QStringList{"hidden"});
        }
        tracker->nudge(); // the first notice: nothing to see yet
        time().advance(c.gap);
        now = c.after;
        tracker->nudge(); // the window's own notice
        time().advance(0.05);
        ASSERT_FALSE(reports.isEmpty());
        time().advance(PollingWindowTracker::kSettle + 0.1);
        EXPECT_EQ(reports, c.expected);
        EXPECT_DOUBLE_EQ(tracker->interval(), 0);
        // Still again: no more looks.
        const int seen = looks;
        time().advance(5.0);
        EXPECT_EQ(looks, seen);
    }

    // Moved after the watch read its frame, before the tracker started.
    Presence now = moved;
    tracker->look = [&now](quint32) { return std::optional(now); };
    reports.clear();
    WatchedWindow stale;
    stale.windowID = number;
    stale.frame = QRectF(100, 100, 400, 300);
    tracker->start(stale);
    time().advance(PollingWindowTracker::kSettle + 0.1);
    EXPECT_EQ(reports, (QStringList{"moved 180,100", "end 180,100"}));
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
