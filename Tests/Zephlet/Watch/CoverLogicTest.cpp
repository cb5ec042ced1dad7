// What of a watched window other windows cover: which windows of the
// desktop's list may cover it, and the states over time (a new cover
// settles for 0.2 s, a moving one takes the whole window at once).

#include <gtest/gtest.h>

#include "Zephlet/Watch/CoverLogic.h"

namespace {

constexpr std::int32_t kOwner = 100, kOwn = 7, kOther = 200;
const QRectF kWatched(100, 100, 800, 600); // global points, y up

CoverLogic::Listed listed(std::uint32_t id, QRectF frame, std::int32_t pid, std::optional<int> layer = 0,
                          std::optional<double> alpha = std::nullopt) {
    return CoverLogic::Listed{id, frame, pid, layer, alpha, true};
}

TEST(CoverLogicTest, OnlyWindowsThatCanHideTheTextCountAsCovers) {
    struct Row {
        const char* name;
        CoverLogic::Listed window;
        bool covers;
    };
    const std::vector<Row> rows = {
        {"another application's window", listed(1, {150, 150, 300, 300}, kOther), true},
        {"this program's overlay", listed(1, {150, 150, 300, 300}, kOwn), false},
        {"the owner's twin, 2 pt off", listed(1, {102, 98, 798, 602}, kOwner), false},
        {"the owner's window over 90 %", listed(1, {100, 100, 800, 560}, kOwner), false},
        {"the owner's 30-pt toolbar", listed(1, {150, 150, 300, 30}, kOwner), false},
        {"the owner's 40-pt dialog strip", listed(1, {150, 150, 300, 40}, kOwner), true},
        {"a floating 199 x 400", listed(1, {150, 150, 199, 400}, kOther, 1), false},
        {"a floating 200 x 150", listed(1, {150, 150, 200, 150}, kOther, 1), true},
        {"alpha 0.1", listed(1, {150, 150, 300, 300}, kOther, 0, 0.1), false},
        {"alpha 0.11", listed(1, {150, 150, 300, 300}, kOther, 0, 0.11), true},
        {"a dock or the desktop", listed(1, {0, 0, 1920, 1080}, kOther, std::nullopt), false},
        {"the desktop's window (layer below 0)", listed(1, {0, 0, 1920, 1080}, kOther, -1), false},
        {"a full-screen application", listed(1, {0, 0, 1920, 1080}, kOther), true},
        {"a transparent full-screen window", listed(1, {0, 0, 1920, 1080}, kOther, 0, 0.05), false},
        {"3 pt wide", listed(1, {150, 150, 3, 300}, kOther), false},
        {"4 pt wide", listed(1, {150, 150, 4, 300}, kOther), true},
        {"a normal 10 x 10", listed(1, {150, 150, 10, 10}, kOther), true},
        {"no owner named", listed(1, {150, 150, 300, 300}, 0), true},
    };
    for (const Row& row : rows) {
        const auto parsed = CoverLogic::parse({row.window, listed(9, kWatched, kOwner)}, 9, kOwner, kOwn);
        ASSERT_TRUE(parsed) << row.name;
        EXPECT_EQ(parsed->first, kWatched) << row.name;
        EXPECT_EQ(parsed->second.size(), row.covers ? 1 : 0) << row.name;
    }
    // Behind the watched window nothing counts; a window of ours may be
    // named to count.
    auto parsed = CoverLogic::parse({listed(9, kWatched, kOwner), listed(1, {150, 150, 300, 300}, kOther)}, 9,
                                    kOwner, kOwn);
    EXPECT_TRUE(parsed && parsed->second.isEmpty());
    parsed = CoverLogic::parse({listed(1, {150, 150, 300, 300}, kOwn), listed(9, kWatched, kOwner)}, 9, kOwner,
                               kOwn, {1});
    EXPECT_TRUE(parsed && parsed->second.size() == 1);
    // The watched window missing, hidden, or another owner's: no answer.
    EXPECT_FALSE(CoverLogic::parse({listed(1, kWatched, kOther)}, 9, kOwner, kOwn));
    CoverLogic::Listed hidden = listed(9, kWatched, kOwner);
    hidden.onScreen = false;
    EXPECT_FALSE(CoverLogic::parse({hidden}, 9, kOwner, kOwn));
    EXPECT_FALSE(CoverLogic::parse({listed(9, kWatched, kOther)}, 9, kOwner, kOwn));
}

using Kind = WindowCover::Kind;

TEST(CoverLogicTest, ANewCoverSettlesAMovingOneTakesAllAndLeavingClears) {
    CoverLogic logic;
    const CoverWindow dialog{1, {150, 500, 200, 150}, kOther, 0}; // top-left corner of the window
    EXPECT_FALSE(logic.seen({}, kWatched, std::nullopt, 0.0)); // clear already
    // New: nothing until it has stayed 0.2 s.
    EXPECT_FALSE(logic.seen({dialog}, kWatched, std::nullopt, 1.0));
    EXPECT_TRUE(logic.unsettled());
    EXPECT_FALSE(logic.seen({dialog}, kWatched, std::nullopt, 1.1));
    const auto partly = logic.seen({dialog}, kWatched, std::nullopt, 1.25);
    ASSERT_TRUE(partly);
    EXPECT_EQ(partly->kind, Kind::partly);
    // Window points, origin top left: 50 in, 700 - 650 = 50 down.
    EXPECT_EQ(partly->rects, QList<QRectF>{QRectF(50, 50, 200, 150)});
    EXPECT_FALSE(logic.seen({dialog}, kWatched, std::nullopt, 1.4)); // unchanged
    // Dragged over the window: all at once, and kept while it moves.
    CoverWindow dragged = dialog;
    dragged.frame.translate(40, -20);
    EXPECT_EQ(logic.seen({dragged}, kWatched, std::nullopt, 2.0)->kind, Kind::full);
    dragged.frame.translate(40, -20);
    EXPECT_FALSE(logic.seen({dragged}, kWatched, std::nullopt, 2.1));
    EXPECT_FALSE(logic.seen({dragged}, kWatched, std::nullopt, 2.25)); // still within 0.2 s of the last move
    EXPECT_EQ(logic.seen({dragged}, kWatched, std::nullopt, 2.35)->kind, Kind::partly);
    // The watched window moving with its sheet: nothing is moving.
    CoverWindow sheet = dragged;
    sheet.frame.translate(100, 0);
    EXPECT_FALSE(logic.seen({sheet}, kWatched.translated(100, 0), std::nullopt, 3.0));
    // Gone: clear at once.
    EXPECT_EQ(logic.seen({}, kWatched, std::nullopt, 3.05)->kind, Kind::clear);
}

// Looks 0.1 s apart add up their times: the look that comes 0.2 s after the
// cover was first seen counts it, whatever the clock's rounding says.
TEST(CoverLogicTest, ACoverCountsOnTheLookThatEndsItsStayOnAnyClock) {
    const CoverWindow dialog{1, {150, 500, 200, 150}, kOther, 0};
    for (const double first : {1.0, 6.2, 10.1, 100.3, 3600.7}) {
        SCOPED_TRACE(first);
        CoverLogic logic;
        EXPECT_FALSE(logic.seen({}, kWatched, std::nullopt, first - 1));
        double at = first;
        EXPECT_FALSE(logic.seen({dialog}, kWatched, std::nullopt, at));
        at += 0.1;
        EXPECT_FALSE(logic.seen({dialog}, kWatched, std::nullopt, at));
        at += 0.1;
        const auto settled = logic.seen({dialog}, kWatched, std::nullopt, at);
        ASSERT_TRUE(settled);
        EXPECT_EQ(settled->kind, Kind::partly);
    }
}

TEST(CoverLogicTest, OverHalfOfTheWatchedAreaCoveredCountsAsAll) {
    CoverLogic logic;
    // A pane of the left half (window points); a window over 60 % of it.
    const QRectF pane(0, 0, 400, 600);
    const CoverWindow big{1, {100, 100, 240, 600}, kOther, 0};
    logic.seen({big}, kWatched, pane, 0);
    EXPECT_EQ(logic.seen({big}, kWatched, pane, 0.3)->kind, Kind::full);
    // The same window over the whole window is under half of it: partly,
    // with the window's own rectangles.
    CoverLogic whole;
    whole.seen({big}, kWatched, std::nullopt, 0);
    const auto state = whole.seen({big}, kWatched, std::nullopt, 0.3);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->kind, Kind::partly);
    EXPECT_EQ(state->rects, QList<QRectF>{QRectF(0, 0, 240, 600)});
    // The watched window moved from under it: judged against the last list.
    EXPECT_EQ(whole.judge(kWatched.translated(900, 0), std::nullopt, 0.4)->kind, Kind::clear);
}

} // namespace
