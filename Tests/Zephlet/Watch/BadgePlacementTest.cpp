// Where the watch badge goes by the watched window: beside, above, or
// inside its top-right corner, decided by the badge's widest text.

#include <gtest/gtest.h>

#include "Zephlet/Watch/BadgePlacement.h"

namespace {

TEST(BadgePlacementTest, BesideElseAboveElseInsideTheTopRightCorner) {
    const QRectF visible(0, 0, 1920, 1050); // y up: the top edge at 1050
    const QSizeF badge(80, 22);
    struct Row {
        const char* name;
        QRectF window;
        double widest;
        QPointF expected;
    };
    const std::vector<Row> rows = {
        {"room on the right", {100, 200, 800, 600}, 120, {906, 778}},
        {"flush right: above", {1120, 200, 800, 600}, 120, {1840, 806}},
        {"flush right and top: inside", {1120, 450, 800, 600}, 120, {1828, 1016}},
        // Room for this badge on the right, not for its widest text.
        {"the widest text decides", {1000, 200, 800, 600}, 120, {1720, 806}},
        {"exactly room for the widest", {1000 - 6, 200, 800, 600}, 120, {1800, 778}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(BadgePlacement::origin(row.window, visible, badge, row.widest), row.expected) << row.name;
}

TEST(BadgePlacementTest, TheWindowsScreenElseTheMainOneElseTheWindow) {
    const QRectF window(2000, 100, 400, 300);
    const QList<std::pair<QRectF, QRectF>> screens = {{{0, 0, 1920, 1080}, {0, 0, 1920, 1050}},
                                                      {{1920, 0, 2560, 1440}, {1920, 0, 2560, 1410}}};
    EXPECT_EQ(BadgePlacement::bounds(window, screens, QRectF(0, 0, 1920, 1050)), QRectF(1920, 0, 2560, 1410));
    EXPECT_EQ(BadgePlacement::bounds(window.translated(5000, 0), screens, QRectF(0, 0, 1920, 1050)),
              QRectF(0, 0, 1920, 1050));
    EXPECT_EQ(BadgePlacement::bounds(window, {}, std::nullopt), window);
}

} // namespace
