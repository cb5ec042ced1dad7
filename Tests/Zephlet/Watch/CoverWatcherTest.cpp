#include <gtest/gtest.h>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Watch/CoverWatcher.h"

// The cover watcher on virtual time: when it looks at the window list, what
// it reports and logs, and what the desktop's list becomes for the logic.
namespace {

constexpr std::int32_t kOwner = 42;
const QRectF kWatched(100, 100, 600, 400);

class CoverWatcherTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        watcher = std::make_unique<CoverWatcher>();
        watcher->query = [this](const WatchedWindow&) -> CoverWatcher::Query {
            looks.append(Platform::clock().monotonic());
            if (!onScreen) return std::nullopt;
            return std::make_pair(kWatched, above);
        };
        watcher->owner = [](std::int32_t) { return QStringLiteral("org.example.Notes"); };
        watcher->onChange() = [this](const WindowCover& c) { reports.append(c); };
        window.pid = kOwner;
        window.windowID = 9;
        window.frame = kWatched;
    }
    void TearDown() override {
        watcher.reset();
        SimTest::TearDown();
    }

    std::unique_ptr<CoverWatcher> watcher;
    WatchedWindow window;
    QList<CoverWindow> above;
    bool onScreen = true;
    QList<double> looks;
    QList<WindowCover> reports;
};

TEST_F(CoverWatcherTest, ANewCoverCountsAfterItStayedAndTheLooksSlowDownAfterwards) {
    LogRecorder log;
    watcher->start(window);
    ASSERT_EQ(looks.size(), 1); // at once
    EXPECT_DOUBLE_EQ(watcher->interval(), CoverWatcher::kClear);

    time().advance(0.5);
    above = {CoverWindow{5, QRectF(400, 300, 300, 300), 77, 0}, CoverWindow{6, QRectF(150, 150, 200, 200), kOwner, 0}};
    time().advance(0.5); // seen: not yet reported
    EXPECT_TRUE(reports.isEmpty());
    EXPECT_DOUBLE_EQ(watcher->interval(), CoverWatcher::kSettling);
    time().advance(0.35); // two to three looks later
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].kind, WindowCover::Kind::partly);
    EXPECT_EQ(reports[0].rects.size(), 2);
    EXPECT_DOUBLE_EQ(watcher->interval(), CoverWatcher::kCovered);
    EXPECT_EQ(log.last(QStringLiteral("watch_cover_by")).value(QStringLiteral("windows")),
              QStringLiteral("org.example.Notes L0 300x300; self L0 200x200"));

    // Gone again: clear at once, back to the slow look.
    above.clear();
    time().advance(0.25);
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1].kind, WindowCover::Kind::clear);
    EXPECT_DOUBLE_EQ(watcher->interval(), CoverWatcher::kClear);
}

TEST_F(CoverWatcherTest, PressesSwitchesAndStackNoticesLookAtOnceButBurstsOnlyEveryTenth) {
    watcher->start(window);
    looks.clear();
    sim().inputMonitor().leftDown({300, 300});
    time().advance(0.01);
    EXPECT_EQ(looks.size(), 1); // the press
    time().advance(0.16);
    EXPECT_EQ(looks.size(), 2); // and once more when it has taken effect
    sim().inputMonitor().leftUp({300, 300});
    time().advance(0.01);
    EXPECT_EQ(looks.size(), 3);

    // A dragged window sends a stream of notices: one look at once, one for
    // the rest when 0.1 s is up.
    time().advance(0.2);
    looks.clear();
    for (int i = 0; i < 20; ++i) watcher->stackChanged();
    EXPECT_EQ(looks.size(), 1);
    time().advance(0.05);
    for (int i = 0; i < 20; ++i) watcher->stackChanged();
    EXPECT_EQ(looks.size(), 1);
    time().advance(0.06);
    EXPECT_EQ(looks.size(), 2);
}

// Where the desktop's notices tell of every restack and move, a settled
// state is not looked at, covered or clear; a desktop that may miss one
// keeps 0.5 s clear and 0.25 s covered. A cover raised or taken away with
// a notice is reported at the same moments either way; on the looking
// desktop one no notice told of is found by the next settled look.
TEST_F(CoverWatcherTest, CompleteNoticesEndTheSettledLooksButNoCoverIsSeenLater) {
    struct Case {
        bool complete;
        double clear; // 0: no look
        double covered;
    };
    const CoverWindow cover{5, QRectF(400, 300, 300, 300), 77, 0};
    QList<double> reportedAt;
    watcher->onChange() = [&](const WindowCover& change) {
        reports.append(change);
        reportedAt.append(Platform::clock().monotonic());
    };
    auto looksIn = [](double span, double every) { return every > 0 ? qsizetype(span / every + 1e-6) : 0; };
    QList<double> delays;
    for (const Case c : {Case{false, CoverWatcher::kClear, CoverWatcher::kCovered}, Case{true, 0, 0}}) {
        SCOPED_TRACE(c.complete ? "complete notices" : "no promise");
        sim().desktop().setNoticesComplete(c.complete);
        above.clear();
        reports.clear();
        reportedAt.clear();
        watcher->start(window);
        EXPECT_DOUBLE_EQ(watcher->interval(), c.clear);
        looks.clear();
        time().advance(6.0 + 1e-6);
        EXPECT_EQ(looks.size(), looksIn(6.0, c.clear));
        time().advance(0.2); // out of step with the looks

        // Raised over the window, with the desktop's notice: seen at once,
        // counted once it stayed 0.2 s.
        above = {cover};
        const double raised = Platform::clock().monotonic();
        sim().desktop().stackChanged();
        time().runPending();
        EXPECT_DOUBLE_EQ(watcher->interval(), CoverWatcher::kSettling);
        time().advance(0.35);
        ASSERT_EQ(reports.size(), 1);
        EXPECT_EQ(reports[0].kind, WindowCover::Kind::partly);
        delays.append(reportedAt[0] - raised);
        EXPECT_DOUBLE_EQ(watcher->interval(), c.covered);
        looks.clear();
        time().advance(2.0 + 1e-6);
        EXPECT_EQ(looks.size(), looksIn(2.0, c.covered));

        // Taken away with a notice: clear at once, or within 0.1 s of the
        // last look.
        above.clear();
        const double lowered = Platform::clock().monotonic();
        sim().desktop().stackChanged();
        time().advance(CoverWatcher::kBurst + 1e-6);
        ASSERT_EQ(reports.size(), 2);
        EXPECT_EQ(reports[1].kind, WindowCover::Kind::clear);
        EXPECT_LE(reportedAt[1] - lowered, CoverWatcher::kBurst + 1e-6);

        if (!c.complete) {
            // Raised without a notice: the next settled look finds it.
            time().advance(0.5);
            above = {cover};
            time().advance(c.clear + 0.45);
            ASSERT_EQ(reports.size(), 3);
            EXPECT_EQ(reports[2].kind, WindowCover::Kind::partly);
        }
        watcher->stop();
    }
    ASSERT_EQ(delays.size(), 2);
    EXPECT_NEAR(delays[0], delays[1], 1e-6);
    EXPECT_NEAR(delays[1], CoverLogic::kSettle, 1e-6);
}

TEST_F(CoverWatcherTest, OffScreenOrStoppedNothingIsReportedAndLeftoversDoNothing) {
    above = {CoverWindow{5, QRectF(100, 100, 600, 400), 77, 0}};
    watcher->start(window);
    time().advance(0.3);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].kind, WindowCover::Kind::full);

    // Off screen: the state stays, nothing is reported.
    onScreen = false;
    time().advance(1);
    EXPECT_EQ(reports.size(), 1);

    // Stopped: a press, a notice or a leftover timer looks at nothing.
    onScreen = true;
    above.clear();
    watcher->stop();
    looks.clear();
    sim().inputMonitor().leftDown({300, 300});
    watcher->stackChanged();
    watcher->check();
    time().advance(2);
    EXPECT_TRUE(looks.isEmpty());
    EXPECT_EQ(reports.size(), 1);
    EXPECT_DOUBLE_EQ(watcher->interval(), 0);
}

TEST_F(CoverWatcherTest, AMoveIsJudgedAgainstTheLastListWithoutALook) {
    above = {CoverWindow{5, QRectF(600, 100, 300, 400), 77, 0}};
    watcher->start(window);
    time().advance(0.3);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports[0].kind, WindowCover::Kind::partly);
    looks.clear();
    WatchedWindow moved = window;
    moved.frame.moveLeft(-400); // away from the cover
    watcher->moved(moved);
    EXPECT_TRUE(looks.isEmpty());
    ASSERT_EQ(reports.size(), 2);
    EXPECT_EQ(reports[1].kind, WindowCover::Kind::clear);
}

TEST(CoverWatcherListTest, TheDesktopsListAsTheLogicReadsIt) {
    Platform::WindowInfo watched;
    watched.number = 9;
    watched.ownerPid = kOwner;
    watched.frame = QRectF(100, 100, 600, 400);
    watched.outerFrame = QRectF(96, 100, 608, 430);
    Platform::WindowInfo framed = watched;
    framed.number = 5;
    framed.ownerPid = 77;
    framed.frame = QRectF(700, 300, 300, 200);
    framed.outerFrame = QRectF(696, 300, 308, 228); // its title bar reaches down over the watched one
    Platform::WindowInfo dock;
    dock.number = 6;
    dock.frame = QRectF(0, 0, 1440, 40);
    dock.layer = 20;
    dock.desktopPart = true;
    Platform::WindowInfo faint = framed;
    faint.number = 7;
    faint.outerFrame = {};
    faint.alpha = 0.05;
    faint.ownerPid = 0;

    const QList<CoverLogic::Listed> listed = CoverWatcher::listed({dock, framed, faint, watched}, 9);
    ASSERT_EQ(listed.size(), 4);
    EXPECT_EQ(listed[0].layer, std::nullopt); // never covers
    EXPECT_EQ(listed[1].frame, framed.outerFrame);
    EXPECT_EQ(listed[1].layer, 0);
    EXPECT_EQ(listed[2].frame, faint.frame);
    EXPECT_EQ(listed[2].alpha, 0.05);
    EXPECT_EQ(listed[2].pid, std::nullopt);
    EXPECT_EQ(listed[3].frame, watched.frame); // the picture's own area
    EXPECT_EQ(listed[3].alpha, std::nullopt);

    const auto parsed = CoverLogic::parse(listed, 9, kOwner, 1000);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->first, watched.frame);
    ASSERT_EQ(parsed->second.size(), 1);
    EXPECT_EQ(parsed->second[0].id, 5u);
}

} // namespace
