#include "Zephlet/PasteBox/PasteBoxLayout.h"

#include <gtest/gtest.h>

#include <limits>

using namespace PasteBox;

namespace {

// A text area 200 wide and 60 high whose top edge is at y 160.
Box draftBox(std::optional<QPointF> end, bool empty = false) {
    Box box;
    box.textArea = QRectF(100, 100, 200, 60);
    box.empty = empty;
    box.lastLineEnd = end;
    return box;
}

TEST(PasteBoxLayoutTest, DraftStartTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* name;
        Box box;
        double lineHeight;
        std::optional<DraftStart> want;
    } cases[] = {
        {"empty box", draftBox(QPointF(150, 150), true), 20, std::nullopt},
        {"no last line end", draftBox(std::nullopt), 20, std::nullopt},
        {"line height zero", draftBox(QPointF(150, 150)), 0, std::nullopt},
        {"line height not a number", draftBox(QPointF(150, 150)), nan, std::nullopt},
        {"first line, mid-way", draftBox(QPointF(150, 150)), 20, DraftStart{0, 50}},
        {"third line, mid-way: two lines above", draftBox(QPointF(180, 105)), 20, DraftStart{2, 80}},
        {"5 points from the right edge: next line at 0", draftBox(QPointF(295, 150)), 20, DraftStart{1, 0}},
        {"exactly one line height of room stays", draftBox(QPointF(280, 150)), 20, DraftStart{0, 180}},
        {"below the area: clamped to the last line", draftBox(QPointF(150, 20)), 20, DraftStart{2, 50}},
        {"above the area: line 0", draftBox(QPointF(150, 400)), 20, DraftStart{0, 50}},
        {"left of the area: x 0", draftBox(QPointF(40, 150)), 20, DraftStart{0, 0}},
        {"right of the area, last line: the line after is not clamped", draftBox(QPointF(900, 101)), 20,
         DraftStart{3, 0}},
        {"an area shorter than two lines has one", draftBox(QPointF(150, 101)), 50, DraftStart{0, 50}},
        {"x not a number", draftBox(QPointF(nan, 150)), 20, DraftStart{0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = draftStart(c.box, c.lineHeight);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_EQ(got->line, c.want->line);
            EXPECT_DOUBLE_EQ(got->x, c.want->x);
        }
    }
}

TEST(PasteBoxLayoutTest, DraftRoomKeepsTheLinesAboveAndTheDraftsPartFree) {
    EXPECT_EQ(draftRoom(std::nullopt, 20), DraftRoom{});
    EXPECT_EQ(draftRoom(DraftStart{2, 80}, 20), (DraftRoom{40, 80}));
    EXPECT_EQ(draftRoom(DraftStart{1, 0}, 18), (DraftRoom{18, 0}));
}

TEST(PasteBoxLayoutTest, BaselineLifts) {
    EXPECT_EQ(baselines(12, 14, 1), (Baselines{3, 1, 0}));
    // A font whose own baseline is already lower: no inset, Latin lifted.
    EXPECT_EQ(baselines(16, 14, 1), (Baselines{0, 2, 1}));
    // A fractional first baseline rounds the inset up; the lift takes the rest.
    EXPECT_EQ(baselines(12, 14.5, 0), (Baselines{3, 0.5, 0.5}));
    const Baselines b = baselines(12.4, 14, 0);
    EXPECT_DOUBLE_EQ(b.topInset, 1.6);
    EXPECT_DOUBLE_EQ(b.latinLift, 0);
}

TEST(PasteBoxLayoutTest, CjkLiftByFirstScalar) {
    const struct {
        QString text;
        bool cjk;
    } cases[] = {
        {QString(QChar(0x4E2D)), true},
        {QString(QChar(0xFF21)), true},
        {QString(QChar(0xAC00)), true},
        {QString::fromUcs4(U"\U00020000"), true},
        {QString::fromUcs4(U"\U0003134F"), true},
        {QString(QChar(0x0061)), false},
        {QStringLiteral("e\u0301"), false},
        {QString(QChar(0x00E9)), false},
        {QString::fromUcs4(U"\U0001F600"), false},
        {QString::fromUcs4(U"\U00031350"), false},
        {QString(), false},
        {QString(QChar(0xD840)), false}, // a lone high surrogate
    };
    for (const auto& c : cases)
        EXPECT_EQ(takesCjkLift(c.text), c.cjk) << c.text.toStdString();
}

} // namespace
