#include "Zephlet/Keys/FillerSim.h"

using Filler::NeighborPlan;
using Platform::AXRange;
using Platform::Sim::SimAccessibility;
using Platform::Sim::SimCaret;

namespace {

struct CaretCase {
    const char* name;
    QString value;
    qint64 caret;
    SimCaret quirk;
    // Where the caret truly is: the layout's empty range at `expectedAt`,
    // or the reported rectangle untouched when negative.
    qint64 expectedAt;
};

class CaretCorrection : public FillerSim, public ::testing::WithParamInterface<CaretCase> {};

} // namespace

TEST_P(CaretCorrection, PutsTheCaretWhereTheTextIs) {
    const CaretCase& c = GetParam();
    setText(c.value, c.caret);
    script().caret = c.quirk;
    const std::optional<QRectF> caret = Filler::caretRect(field);
    ASSERT_TRUE(caret.has_value());
    const QRectF truth = SimAccessibility::layoutBounds(script(), AXRange{c.expectedAt, 0});
    EXPECT_EQ(caret->topLeft(), truth.topLeft()) << c.name;
    EXPECT_EQ(caret->height(), truth.height()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Filler, CaretCorrection,
    ::testing::Values(
        // An empty field whose caret is reported a line above it: taken down by its height.
        CaretCase{"emptyFieldAbove", QString(), 0, SimCaret::emptyRangesHigh, 0},
        // Empty ranges a line too high, with a character at the caret: its left edge.
        CaretCase{"nextCharacter", QStringLiteral("abcd"), 2, SimCaret::emptyRangesHigh, 2},
        // At the end of the text: the previous character's right edge.
        CaretCase{"previousCharacter", QStringLiteral("abcd"), 4, SimCaret::emptyRangesHigh, 4},
        // After a line break with no other character near: a line down.
        CaretCase{"afterBreak", QStringLiteral("\n"), 1, SimCaret::breakOnPreviousLine, 1},
        // Before a line break at the end of a line: the character before decides.
        CaretCase{"endOfLine", QStringLiteral("ab\ncd"), 2, SimCaret::emptyRangesHigh, 2},
        CaretCase{"exact", QStringLiteral("ab\ncd"), 4, SimCaret::exact, 4},
        // A surrogate pair after the caret is measured as one character.
        CaretCase{"pairAfter", QStringLiteral("a\U0001F600b"), 1, SimCaret::emptyRangesHigh, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FillerSim, CaretAfterBreakFollowsTheEmptyRangeError) {
    // Empty ranges are reported one line high everywhere; the nearest
    // character's own empty range shows by how much.
    setText(QStringLiteral("ab\n"), 3);
    script().caret = SimCaret::emptyRangesHigh;
    const QRectF truth = SimAccessibility::layoutBounds(script(), AXRange{3, 0});
    EXPECT_EQ(Filler::caretRect(field)->topLeft(), truth.topLeft());
}

TEST_F(FillerSim, CornerAnswersAndSelectionsAreNotCorrected) {
    setText(QStringLiteral("abc"), 1);
    script().caret = SimCaret::corner;
    EXPECT_EQ(Filler::caretRect(field), std::nullopt);

    const QRectF reported(5, 5, 3, 10);
    EXPECT_EQ(Filler::correctedByNeighbors(reported, field, AXRange{1, 2}), reported);
    EXPECT_EQ(Filler::correctedByNeighbors(reported, field, QStringLiteral("not a range")), reported);
    EXPECT_EQ(Filler::correctedByNeighbors(reported, field, AXRange{9, 0}), reported); // past the text
}

TEST(FillerGeometry, ValidityAndLines) {
    EXPECT_EQ(Filler::valid(QRectF(0, 0, 0, 16)), std::nullopt);
    EXPECT_EQ(Filler::valid(QRectF(0, 0, 1, 16)), std::nullopt);
    EXPECT_EQ(Filler::valid(QRectF(3, 0, 0, 16)), QRectF(3, 0, 0, 16));
    EXPECT_EQ(Filler::valid(QRectF(0, 0, 2, 16)), QRectF(0, 0, 2, 16));
    EXPECT_EQ(Filler::valid(QRectF(4, 4, 10, 0)), std::nullopt);
    EXPECT_TRUE(Filler::sameLine(QRectF(0, 100, 1, 16), QRectF(0, 107, 1, 16)));
    EXPECT_FALSE(Filler::sameLine(QRectF(0, 100, 1, 16), QRectF(0, 108, 1, 16)));
    EXPECT_TRUE(Filler::sameLine(QRectF(0, 100, 1, 0), QRectF(0, 100.9, 1, 0))); // at least one point
}

TEST(FillerGeometry, NeighborPlans) {
    const QString pair = QStringLiteral("\U0001F600");
    // after, before, break before
    EXPECT_EQ(Filler::neighborPlan(5, QStringLiteral("abcd"), 3), (NeighborPlan{AXRange{5, 1}, AXRange{4, 1}, false}));
    EXPECT_EQ(Filler::neighborPlan(2, QStringLiteral("a\nb"), 0), (NeighborPlan{AXRange{2, 1}, AXRange{1, 1}, true}));
    EXPECT_EQ(Filler::neighborPlan(1, QStringLiteral("a\n"), 0), (NeighborPlan{std::nullopt, AXRange{0, 1}, false}));
    EXPECT_EQ(Filler::neighborPlan(0, pair + u'x', 0), (NeighborPlan{AXRange{0, 2}, std::nullopt, false}));
    EXPECT_EQ(Filler::neighborPlan(2, pair + u'x', 0), (NeighborPlan{AXRange{2, 1}, AXRange{0, 2}, false}));
    // Half a pair at the edge of the text read counts as one unit.
    EXPECT_EQ(Filler::neighborPlan(1, pair.left(1), 0), (NeighborPlan{std::nullopt, AXRange{0, 1}, false}));
}

TEST(FillerGeometry, NearestReference) {
    EXPECT_EQ(Filler::nearestReference(QStringLiteral("a\nb"), 10, 11), (AXRange{10, 1})); // tie: the earlier
    EXPECT_EQ(Filler::nearestReference(QStringLiteral("\n\n"), 0, 1), std::nullopt);
    EXPECT_EQ(Filler::nearestReference(QStringLiteral("\n\U0001F600"), 0, 3), (AXRange{1, 2}));
    EXPECT_EQ(Filler::nearestReference(QString(), 0, 0), std::nullopt);
}

TEST(FillerGeometry, ZeroWidthShiftCore) {
    const QRectF character(0, 100, 8, 16);
    EXPECT_EQ(Filler::zeroWidthShift(QRectF(8, 100, 0, 16), character), 0.0);
    EXPECT_EQ(Filler::zeroWidthShift(QRectF(8, 116, 0, 16), character), 16.0);
    EXPECT_EQ(Filler::zeroWidthShift(QRectF(8, 148, 0, 16), character), 48.0);
    EXPECT_EQ(Filler::zeroWidthShift(QRectF(8, 149, 0, 16), character), std::nullopt); // over three lines
    EXPECT_EQ(Filler::zeroWidthShift(QRectF(8, 84, 0, 16), character), std::nullopt);  // below
}

TEST_F(FillerSim, FieldRectIsClippedByItsScrollArea) {
    const auto scroll = ax().addElement(window, QStringLiteral("AXScrollArea"), QRectF(100, 550, 400, 50));
    Platform::Sim::SimTextField inner;
    inner.frame = QRectF(100, 450, 400, 200);
    const auto tall = ax().addField(scroll, inner);
    EXPECT_EQ(Filler::fieldRect(tall), QRectF(100, 550, 400, 50));
    EXPECT_EQ(Filler::fieldRect(field), script().frame);
}
