/*
 * Runs the caret marker on simulated time to check where it stands, when its blink starts over and
 * what hides it. show() takes each new caret rectangle; shownAt and lit() tell what is on screen.
 */
#include "Support/SimTest.h"
#include "Zephlet/InputBar/CaretMarker.h"

namespace {

class CaretMarkerTest : public SimTest {
protected:
    void TearDown() override {
        // The marker blinks on the time the base fixture drives, so it goes first.
        marker.reset();
        SimTest::TearDown();
    }
    std::unique_ptr<CaretMarker> marker = [] {
        auto made = std::make_unique<CaretMarker>();
        made->reduceMotion = [] { return false; }; // whatever this machine's desktop says
        return made;
    }();
};

TEST_F(CaretMarkerTest, BlinksFromItsVisiblePhaseAndRestartsOnlyWhenItMoves) {
    // The left edge is 100.4 - 1 = 99.4, rounded to 99.
    marker->show(QRectF(100.4, 300, 0, 18));
    EXPECT_TRUE(marker->isVisible());
    EXPECT_EQ(marker->shownAt, QRectF(99, 300, 2, 18));
    EXPECT_TRUE(marker->lit());
    time().advance(0.54);
    EXPECT_FALSE(marker->lit()); // the second half of 1.06 s
    marker->show(QRectF(100.4, 300, 0, 18));
    EXPECT_FALSE(marker->lit()); // the same place: the blink runs on
    // 1.07 s since the start, just into the second period, so lit; another 0.53 s makes 1.60, past
    // its middle at 1.59.
    time().advance(0.53);
    EXPECT_TRUE(marker->lit());
    time().advance(0.53);
    EXPECT_FALSE(marker->lit());
    marker->show(QRectF(140, 300, 0, 18));
    EXPECT_TRUE(marker->lit()); // moved: visible at once
    EXPECT_EQ(marker->shownAt, QRectF(139, 300, 2, 18));
}

TEST_F(CaretMarkerTest, AnythingButACaretHidesIt) {
    marker->show(QRectF(100, 300, 0, 18));
    marker->show(QRectF(100, 300, 5, 18)); // a selection
    EXPECT_FALSE(marker->isVisible());
    EXPECT_FALSE(marker->shownAt);
    marker->show(QRectF(100, 300, 0, 18));
    marker->show(std::nullopt);
    EXPECT_FALSE(marker->isVisible());
}

TEST_F(CaretMarkerTest, StandsStillWhenTheDesktopAsksForLessMotion) {
    marker->reduceMotion = [] { return true; };
    marker->show(QRectF(100, 300, 0, 18));
    time().advance(0.6);
    EXPECT_TRUE(marker->lit());
}

} // namespace
