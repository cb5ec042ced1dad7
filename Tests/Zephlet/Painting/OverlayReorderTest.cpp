#include "Zephlet/Painting/OverlayReorder.h"

#include <gtest/gtest.h>

#include "Support/SimTest.h"

// When the panels over another window are put back above it, on virtual
// time: on each of the desktop's stack notices, and on a timer only where
// those notices may miss a change.
namespace {

class OverlayReorderTest : public SimTest {};

TEST_F(OverlayReorderTest, NoticesReorderAtOnceAndTheTickStopsWhereTheyAreComplete) {
    struct Case {
        bool complete;
        double tick; // 0: none
    };
    for (const Case c : {Case{false, OverlayReorder::kTick}, Case{true, 0}}) {
        SCOPED_TRACE(c.complete ? "complete notices" : "no promise");
        sim().desktop().setNoticesComplete(c.complete);
        int runs = 0;
        OverlayReorder reorder;
        reorder.start([&runs] { ++runs; });
        EXPECT_TRUE(reorder.running());
        EXPECT_DOUBLE_EQ(reorder.interval(), c.tick);
        // A second start keeps the first.
        int others = 0;
        reorder.start([&others] { ++others; });
        time().advance(4.0 + 1e-6);
        EXPECT_EQ(runs, c.tick > 0 ? int(4.0 / c.tick + 1e-6) : 0);
        EXPECT_EQ(others, 0);

        // The user raises the window: back on the notice, before any tick.
        time().advance(0.01);
        runs = 0;
        sim().desktop().stackChanged();
        time().runPending();
        EXPECT_EQ(runs, 1);

        reorder.stop();
        EXPECT_FALSE(reorder.running());
        EXPECT_DOUBLE_EQ(reorder.interval(), 0);
        EXPECT_EQ(sim().desktop().stackObserverCount(), 0);
        sim().desktop().stackChanged();
        time().advance(3.0);
        EXPECT_EQ(runs, 1);
    }
}

} // namespace
