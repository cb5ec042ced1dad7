/*
 * Pins where the bar goes for a given target, which of two edges it keeps as it grows, and on
 * which screen it belongs. current() returns an origin, a direction flag and the name of the rule
 * that decided, and a table of cases compares all three. The helpers build targets and rules with
 * just the parts a case needs. Coordinates run upward, so a rectangle's y is its bottom edge and y
 * plus height its top.
 */
#include <gtest/gtest.h>

#include <QSet>

#include "Zephlet/InputBar/BarPlacement.h"

namespace {

using BarPlacement::Placement;

// 25 points lower than the left screen's full height of 900 further down; the bar has to stay
// within this part, not the whole screen.
const QRectF kVisible(0, 0, 1440, 875); // program coordinates: y up
// Most expected numbers come from this size: hanging 6 points below an edge at y puts the origin
// at y - 6 - 40.
const QSizeF kBar(300, 40);

// One row of the table. The name starts with the rule expected to decide, then says what in the
// geometry leads to it.
struct Case {
    const char* name;
    Filler::Target target;
    BarPlacement::Rules rules;
    Placement expected;
};

// A part left out is nullopt, which means it was not found, not that it is empty. The caret
// defaults to that, so a case with a caret says so.
Filler::Target target(std::optional<QRectF> field, std::optional<QRectF> window, std::optional<QRectF> caret = {}) {
    Filler::Target t;
    t.fieldRect = field;
    t.windowRect = window;
    t.caretRect = caret;
    return t;
}

// For targets without a field, where the input is known by a measured box or by the height of its
// top above the window's bottom. With the window at y 0 and inputTop 80 the bar goes to 0 + 80 + 6
// = 86.
Filler::Target withBox(std::optional<QRectF> window, std::optional<QRectF> box, std::optional<double> inputTop) {
    Filler::Target t = target(std::nullopt, window);
    t.inputBox = box;
    t.inputTop = inputTop;
    return t;
}

// By default the bar follows the caret, judges the room by its real height and has no remembered
// spot. A decideHeight of 100 changes the choice but not the placing: under a field at y 90, 90 -
// 6 - 40 = 44 fits, while 90 - 6 - 100 is below the screen, so the bar goes above, to 90 + 30 + 6
// = 126.
BarPlacement::Rules rules(bool followsCaret = true, std::optional<double> decideHeight = {},
                          std::optional<BarSpot> spot = {}) {
    return BarPlacement::Rules{spot, decideHeight, followsCaret};
}

// The origin is the bar's lower left corner, so under a field at y 500 it is 500 - 6 - 40 = 454. A
// dragged spot counts down from the window's top: with the top at 700 and a spot of 20, 30 the bar
// sits at 700 - 30 - 40 = 630, covering 630 to 670. A caret line from 640 to 658 rules that spot
// out; one starting at 672 does not.
Placement down(double x, double y, const char* by) { return Placement{QPointF(x, y), true, QString::fromLatin1(by)}; }
// Above an edge the bar needs no height of its own in the sum: a field from 20 to 50 gives 50 + 6
// = 56. Inside a window the gap is 12, so a window at y 10 gives 22.
Placement up(double x, double y, const char* by) { return Placement{QPointF(x, y), false, QString::fromLatin1(by)}; }

// Every rule, each reached by the least geometry that leads to it.
const Case kCases[] = {
    {"field: under a short field", target(QRectF(100, 500, 400, 30), QRectF(50, 300, 800, 500)), rules(false),
     down(100, 454, "field")},
    {"field_above: no room under the field",
     target(QRectF(100, 20, 400, 30), QRectF(50, 0, 800, 500)), rules(false), up(100, 56, "field_above")},
    {"field: the field without its window's clipping when they do not meet",
     target(QRectF(100, 500, 400, 30), QRectF(900, 0, 300, 300)), rules(false), down(100, 454, "field")},
    {"field_above: a field without caret follows no caret",
     target(QRectF(100, 20, 400, 30), QRectF(50, 0, 800, 500)), rules(true), up(100, 56, "field_above")},
    {"caret_line: a tall field hangs the bar under the caret's line",
     target(QRectF(100, 100, 600, 400), QRectF(50, 50, 800, 500), QRectF(300, 400, 0, 18)), rules(false),
     down(100, 354, "caret_line")},
    {"caret_line: a short field when following the caret",
     target(QRectF(100, 500, 400, 30), QRectF(50, 300, 800, 500), QRectF(200, 505, 0, 18)), rules(true),
     down(100, 459, "caret_line")},
    {"field: a short field when not following the caret",
     target(QRectF(100, 500, 400, 30), QRectF(50, 300, 800, 500), QRectF(200, 505, 0, 18)), rules(false),
     down(100, 454, "field")},
    {"window_edge: no room under the caret inside the window",
     target(QRectF(100, 500, 400, 30), QRectF(50, 490, 800, 300), QRectF(200, 505, 0, 18)), rules(true),
     down(100, 444, "window_edge")},
    {"caret_above: no room anywhere below",
     target(QRectF(100, 20, 400, 30), QRectF(50, 10, 800, 300), QRectF(200, 25, 0, 18)), rules(true),
     up(100, 49, "caret_above")},
    {"input_box: under the measured input box", withBox(QRectF(50, 300, 800, 500), QRectF(60, 310, 700, 60), {}),
     rules(), down(60, 264, "input_box")},
    {"input_box_above", withBox(QRectF(50, 0, 800, 500), QRectF(60, 10, 700, 60), {}), rules(),
     up(60, 76, "input_box_above")},
    {"input_area: an input box outside the window is ignored",
     withBox(QRectF(50, 300, 800, 500), QRectF(2000, 310, 700, 60), 80), rules(), down(50, 254, "input_area")},
    {"input_area_above", withBox(QRectF(50, 0, 800, 500), {}, 80), rules(), up(50, 86, "input_area_above")},
    {"caret: only a caret", target({}, {}, QRectF(400, 500, 0, 18)), rules(), down(392, 454, "caret")},
    {"caret_window_edge: no room under the caret inside the window",
     target({}, QRectF(50, 480, 800, 300), QRectF(400, 490, 0, 18)), rules(true),
     down(392, 434, "caret_window_edge")},
    {"caret: the same when not following the caret", target({}, QRectF(50, 480, 800, 300), QRectF(400, 490, 0, 18)),
     rules(false), down(392, 444, "caret")},
    {"caret_above: a caret at the screen's bottom", target({}, {}, QRectF(400, 20, 0, 18)), rules(),
     up(392, 44, "caret_above")},
    {"window_below: only a window", target({}, QRectF(100, 300, 600, 400)), rules(), down(250, 254, "window_below")},
    {"window: inside the window near its bottom", target({}, QRectF(100, 10, 600, 400)), rules(),
     up(250, 22, "window")},
    {"window_below: a field off every screen counts as none",
     target(QRectF(3000, 500, 100, 30), QRectF(100, 300, 600, 400)), rules(), down(250, 254, "window_below")},
    {"screen: nothing to go by", target({}, {}), rules(), up(570, 120, "screen")},
    {"dragged: the remembered spot below the window's top",
     target({}, QRectF(100, 300, 600, 400)), rules(true, {}, BarSpot{20, 30}), down(120, 630, "dragged")},
    {"dragged: measured from the screen without a window", target({}, {}), rules(true, {}, BarSpot{20, 30}),
     down(20, 805, "dragged")},
    {"caret_line: a spot that would cover the caret's line is ignored",
     target(QRectF(150, 600, 300, 80), QRectF(100, 300, 600, 400), QRectF(300, 640, 0, 18)),
     rules(true, {}, BarSpot{20, 30}), down(150, 594, "caret_line")},
    {"dragged: a spot clear of the caret's line by 2 points stands",
     target(QRectF(150, 600, 300, 80), QRectF(100, 300, 600, 400), QRectF(300, 672, 0, 18)),
     rules(true, {}, BarSpot{20, 30}), down(120, 630, "dragged")},
    {"field: room is judged for the real height without a reserved one",
     target(QRectF(100, 90, 400, 30), {}), rules(false), down(100, 44, "field")},
    {"field_above: a reserved height of 100 needs that much room, placed by the real height",
     target(QRectF(100, 90, 400, 30), {}), rules(false, 100), up(100, 126, "field_above")},
    {"field: clamped into the visible frame at the right edge", target(QRectF(1300, 500, 100, 30), {}), rules(false),
     down(1140, 454, "field")},
};

TEST(BarPlacementTest, EveryRuleOfTheTable) {
    // Gathers the rules that really decided, so that a table that no longer reaches one of them
    // fails below even if each row still passes.
    QSet<QString> reached;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const Placement got = BarPlacement::current(kBar, c.target, kVisible, c.rules);
        EXPECT_EQ(got, c.expected);
        reached.insert(got.by);
    }
    // A name added here needs a row in kCases that leads to it.
    for (const char* rule : {"input_box", "input_area", "field", "input_box_above", "input_area_above", "field_above",
                             "caret_line", "window_edge", "caret", "caret_above", "caret_window_edge", "window_below",
                             "window", "screen", "dragged"})
        EXPECT_TRUE(reached.contains(QString::fromLatin1(rule))) << rule;
}

TEST(BarPlacementTest, ScreenIsNotClampedEvenWhenTheBarIsWiderThanTheScreen) {
    // Centred on the screen, 2000 points on 1440 start at (1440 - 2000) / 2 = -280, and that is
    // left as it is. Centred under the window further down, the bar would start at 400 - 1000 =
    // -600; there it is moved to 1440 - 2000 = -560.
    const Placement got = BarPlacement::current(QSizeF(2000, 40), target({}, {}), kVisible, rules());
    EXPECT_EQ(got, up(-280, 120, "screen"));
    // Any other rule keeps the bar's right edge inside: a bar wider than
    // the screen ends at its right edge.
    EXPECT_EQ(BarPlacement::current(QSizeF(2000, 40), target({}, QRectF(100, 300, 600, 400)), kVisible, rules()).origin,
              QPointF(-560, 254));
}

TEST(BarPlacementTest, VisibleFrameOfTheTargetsScreen) {
    // The two rectangles of a screen differ on purpose: this one loses 25 points at its top, the
    // other 40 at its bottom, so returning the full frame would be noticed.
    const Platform::Screen left{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 2};
    const Platform::Screen right{QRectF(1440, -100, 1920, 1080), QRectF(1440, -60, 1920, 1040), 1};
    const QList<Platform::Screen> both{left, right};
    const QPointF onLeft(10, 10), onRight(2000, 10), nowhere(-500, -500);

    // The caret comes first, then the field, the input box, the window.
    Filler::Target t = target(QRectF(100, 100, 50, 20), QRectF(1500, 100, 300, 300), QRectF(1600, 200, 0, 18));
    // Field on the left screen, caret and window on the right one, pointer on the left: only the
    // caret's precedence gives this answer.
    EXPECT_EQ(BarPlacement::visibleFrame(t, both, onLeft), right.visibleFrame);
    t.caretRect.reset();
    // Now the field decides, against both the window and the pointer.
    EXPECT_EQ(BarPlacement::visibleFrame(t, both, onRight), left.visibleFrame);
    EXPECT_EQ(BarPlacement::visibleFrame(withBox(QRectF(10, 10, 50, 50), QRectF(1500, 0, 10, 10), {}), both, onLeft),
              right.visibleFrame);
    // Nothing on a screen: the pointer's screen, else the main one.
    EXPECT_EQ(BarPlacement::visibleFrame(target({}, QRectF(9000, 0, 10, 10)), both, onRight), right.visibleFrame);
    // The pointer is on neither screen, so the first of the list is taken as the main one.
    EXPECT_EQ(BarPlacement::visibleFrame(target({}, {}), both, nowhere), left.visibleFrame);
    // With no screens there is no frame to give, and callers have to expect nullopt.
    EXPECT_EQ(BarPlacement::visibleFrame(target({}, {}), {}, onLeft), std::nullopt);
}

TEST(BarPlacementTest, AnchoredEdgesAndTheRightEdgePullBack) {
    // An anchor is a y that holds while the height changes: with the top at 540, a bar of height
    // 80 moves to 540 - 80 = 460. At the right edge 300 points pull back to 1440 - 300 = 1140.
    // Unlike in current(), a bar wider than the screen starts at 0 and runs out on the right.
    const QRectF visible(0, 0, 1440, 875);
    // The top stays put while the bar grows: it extends downward.
    EXPECT_EQ(BarPlacement::anchored(QRectF(100, 500, 300, 80), 540.0, std::nullopt, visible),
              QRectF(100, 460, 300, 80));
    // The bottom stays put: it extends upward.
    EXPECT_EQ(BarPlacement::anchored(QRectF(100, 460, 300, 80), std::nullopt, 500.0, visible),
              QRectF(100, 500, 300, 80));
    // Past the right edge: pulled back to end there.
    EXPECT_EQ(BarPlacement::anchored(QRectF(1300, 500, 300, 40), std::nullopt, std::nullopt, visible),
              QRectF(1140, 500, 300, 40));
    // A bar wider than the screen starts at the visible left edge.
    EXPECT_EQ(BarPlacement::anchored(QRectF(1300, 500, 1600, 40), std::nullopt, std::nullopt, visible),
              QRectF(0, 500, 1600, 40));
    // Without a screen only the anchors apply.
    EXPECT_EQ(BarPlacement::anchored(QRectF(1300, 500, 300, 40), 600.0, std::nullopt, std::nullopt),
              QRectF(1300, 560, 300, 40));
}

} // namespace
