// The lead of a panel over a dragged window: the predictor's rules on
// report spacing and the lead's bound, and the follower's snap to the true
// place on virtual time.

#include <QWidget>

#include <gtest/gtest.h>

#include "Platform/Screens.h"
#include "Support/SimTest.h"
#include "Zephlet/Painting/PanelFollower.h"
#include "Zephlet/Scene/MovePredictor.h"

namespace {

struct Report {
    double x;
    double at;
    double expectedX; // where the panel goes
};

struct Drag {
    const char* name;
    std::vector<Report> reports;
};

TEST(MovePredictorTest, LeadsBySmoothedVelocityWithinItsRules) {
    const std::vector<Drag> drags = {
        // The first report is exact; the second measures 1000 pt/s, halved
        // with the zero estimate: 500 × 0.016 = 8 ahead.
        {"first exact, then lead", {{0, 1.0, 0}, {10, 1.01, 18}}},
        // Velocity: (0 + 1000)/2 = 500, then (500 + 1000)/2 = 750 → 12 ahead.
        {"mean of old and new", {{0, 1.0, 0}, {10, 1.01, 18}, {20, 1.02, 32}}},
        // 10,000 pt/s would lead by 80; held at 40.
        {"lead bounded", {{0, 1.0, 0}, {200, 1.01, 240}, {400, 1.02, 440}}},
        // 1 ms later: nothing measured, the lead of the old estimate.
        {"too close keeps velocity", {{0, 1.0, 0}, {10, 1.01, 18}, {100, 1.011, 108}}},
        // Exactly 2 ms later (as two clock readings give it) is too close too.
        {"0.002 s apart keeps velocity", {{0, 1.0, 0}, {10, 1.01, 18}, {100, 1.012, 108}}},
        // A time that runs backwards measures nothing either.
        {"backwards keeps velocity", {{0, 1.0, 0}, {10, 1.01, 18}, {30, 1.005, 38}}},
        // More than 0.1 s since the last report: a new motion, exact.
        {"pause starts over", {{0, 1.0, 0}, {10, 1.01, 18}, {50, 1.2, 50}, {60, 1.21, 68}}},
        // Exactly 0.1 s apart (as two clock readings give it) still measures.
        {"exactly 0.1 s apart still measures",
         {{0, 1.0, 0}, {10, 1.01, 18}, {20, 1.11, 20 + 0.016 * (500 + 10 / 0.1) / 2}}},
        // Just under 0.1 s apart still measures: (500 + 10/0.099)/2 → 4.808.
        {"under 0.1 s still measures", {{0, 1.0, 0}, {10, 1.01, 18}, {20, 1.109, 20 + 0.016 * (500 + 10 / 0.099) / 2}}},
    };
    for (const Drag& drag : drags) {
        MovePredictor p;
        for (const Report& r : drag.reports) {
            const QPointF at = p.predict(QPointF(r.x, -r.x), r.at);
            EXPECT_NEAR(at.x(), r.expectedX, 1e-6) << drag.name << " at " << r.at;
            EXPECT_NEAR(at.y(), -r.expectedX, 1e-6) << drag.name << " at " << r.at; // both axes alike
        }
    }
}

class PanelFollowerTest : public SimTest {
protected:
    QPoint placeOf(const QPointF& origin) { return PanelFollower::qtPosition(origin, QSizeF(panel.size())); }

    QWidget panel;
    PanelFollower follower;
};

TEST_F(PanelFollowerTest, RidesAheadDuringADragAndSnapsToTheLastReport) {
    panel.resize(100, 50);
    follower.place(&panel, {0, 100});
    EXPECT_EQ(panel.pos(), placeOf({0, 100}));
    follower.follow(&panel, {10, 100}, 1.0); // exact: a new motion
    EXPECT_EQ(panel.pos(), placeOf({10, 100}));
    follower.follow(&panel, {20, 100}, 1.01);
    EXPECT_EQ(panel.pos(), placeOf({28, 100})); // 500 pt/s ahead
    time().advance(0.049);
    EXPECT_EQ(panel.pos(), placeOf({28, 100}));
    time().advance(0.002);
    EXPECT_EQ(panel.pos(), placeOf({20, 100}));
    // The snap forgot the motion: the next report is exact again.
    follower.follow(&panel, {30, 100}, 1.07);
    EXPECT_EQ(panel.pos(), placeOf({30, 100}));
}

TEST_F(PanelFollowerTest, PlacingCancelsAPendingSnapAndGoneFollowersDoNothing) {
    panel.resize(100, 50);
    follower.follow(&panel, {0, 0}, 1.0);
    follower.follow(&panel, {10, 0}, 1.01);
    follower.place(&panel, {300, 300});
    time().advance(0.2);
    EXPECT_EQ(panel.pos(), placeOf({300, 300}));
    {
        PanelFollower shortLived;
        shortLived.follow(&panel, {0, 0}, 2.0);
        shortLived.follow(&panel, {10, 0}, 2.01);
    }
    const QPoint before = panel.pos();
    time().advance(0.2); // its snap finds it gone
    EXPECT_EQ(panel.pos(), before);
}

} // namespace
