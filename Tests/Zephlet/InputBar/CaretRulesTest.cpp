/*
 * Checks two pure rules about caret rectangles: the frame of the marker drawn for one, and whether
 * a caret stands on the first or last line of a text.
 */
#include <gtest/gtest.h>

#include "Zephlet/InputBar/CaretRules.h"

namespace {

TEST(CaretRulesTest, MarkerFrameRoundsHalvesAwayFromZero) {
    struct Case {
        std::optional<QRectF> caret;
        std::optional<QRectF> frame;
    };
    // The frame starts one point left of the caret, rounded, and is 2 wide. A width of 4 still
    // counts as a caret and 5 does not; the height must lie between 0 and 200, both excluded.
    const Case cases[] = {
        {QRectF(100.4, 300, 0, 18), QRectF(99, 300, 2, 18)},
        {QRectF(100.5, 300, 0, 18), QRectF(100, 300, 2, 18)}, // 99.5 goes up
        {QRectF(-0.5, 300, 1, 18), QRectF(-2, 300, 2, 18)},   // -1.5 goes down
        {QRectF(100, 300, 4, 199.9), QRectF(99, 300, 2, 199.9)},
        {QRectF(100, 300, 5, 18), std::nullopt}, // a selection, not a caret
        {QRectF(100, 300, 0, 0), std::nullopt},
        {QRectF(100, 300, 0, 200), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(CaretRules::markerFrame(c.caret), c.frame) << (c.caret ? c.caret->x() : -1);
}

TEST(CaretRulesTest, LinesJudgedByTheMiddlesOfTheCaretRectangles) {
    const QRectF first(0, 0, 1, 16), last(0, 48, 1, 16);
    // The middle is 2 + 8 = 10, inside the first line's 0 to 16. Next, 42 + 8 = 50 is inside 48 to
    // 64, and 24 + 8 = 32 is in neither.
    EXPECT_EQ(CaretRules::lines(QRectF(30, 2, 1, 16), first, last), (CaretRules::Lines{true, false}));
    EXPECT_EQ(CaretRules::lines(QRectF(30, 42, 1, 16), first, last), (CaretRules::Lines{false, true}));
    EXPECT_EQ(CaretRules::lines(QRectF(30, 24, 1, 16), first, last), (CaretRules::Lines{false, false}));
    // One line: first and last at once.
    EXPECT_EQ(CaretRules::lines(QRectF(30, 0, 1, 16), first, first), (CaretRules::Lines{true, true}));
    // Zero-height rectangles still meet within a point.
    EXPECT_EQ(CaretRules::lines(QRectF(0, 0.9, 0, 0), QRectF(0, 0, 0, 0), QRectF(0, 9, 0, 0)),
              (CaretRules::Lines{true, false}));
}

} // namespace
