#include "Platform/Linux/AtspiScale.h"

#include <gtest/gtest.h>

using Platform::Linux::AtspiScale::ListedWindow;
using Platform::Linux::AtspiScale::reportedPerQtUnit;

// Each case: what the application reports for its top-level windows (screen
// extents, its own units) and the window list's windows of its process (Qt's
// coordinates), and the units it reports per Qt unit (none: unknown). The
// figures of the first cases were measured on Xvfb with openbox (title bar
// 22 pixels, borders 1, bottom 5): a 300x200 window placed at 100,100.
TEST(AtspiScaleTest, LearnsEachApplicationsUnitsFromItsOwnWindow) {
    struct Case {
        const char* what;
        QList<QRectF> reported;
        QList<ListedWindow> listed;
        std::optional<double> want;
    };
    const QList<Case> cases = {
        {"GTK 3 at GDK_SCALE 2 reports its points with the frame; the program at 2",
         {QRectF(100, 100, 301, 214)},
         {{QRectF(100.5, 111, 300, 200), QRectF(100, 100, 301, 213.5)}},
         1.0},
        {"the same GTK window with the program at 1",
         {QRectF(100, 100, 301, 214)},
         {{QRectF(201, 222, 600, 400), QRectF(200, 200, 602, 427)}},
         0.5},
        {"Qt at QT_SCALE_FACTOR 2 reports its points without the frame; the program at 2",
         {QRectF(101, 111, 300, 200)},
         {{QRectF(100.5, 111, 300, 200), QRectF(100, 100, 301, 213.5)}},
         1.0},
        {"a toolkit reporting the server's pixels; the program at 2",
         {QRectF(200, 200, 602, 427)},
         {{QRectF(100.5, 111, 300, 200), QRectF(100, 100, 301, 213.5)}},
         2.0},
        {"the server's pixels with the program at 1",
         {QRectF(200, 200, 602, 427)},
         {{QRectF(201, 222, 600, 400), QRectF(200, 200, 602, 427)}},
         1.0},
        {"the server's pixels with the program at 1.5",
         {QRectF(150, 180, 900, 600)},
         {{QRectF(100, 120, 600, 400), {}}},
         1.5},
        {"points at 2 with the program at 1.5",
         {QRectF(75, 90, 450, 300)},
         {{QRectF(100, 120, 600, 400), {}}},
         0.75},
        {"an odd scale is taken as measured",
         {QRectF(130, 130, 390, 260)},
         {{QRectF(100, 100, 300, 200), {}}},
         1.3},
        {"the window moved between the two looks: the sizes decide",
         {QRectF(100, 100, 301, 214)},
         {{QRectF(200.5, 161, 300, 200), QRectF(200, 150, 301, 213.5)}},
         1.0},
        {"a matching place wins over a size alone",
         {QRectF(200, 200, 600, 400)},
         {{QRectF(700, 500, 600, 400), {}}, {QRectF(100, 100, 300, 200), {}}},
         2.0},
        {"a hidden window of no size and a dialog among them",
         {QRectF(0, 0, 0, 0), QRectF(400, 300, 200, 100), QRectF(100, 100, 301, 214)},
         {{QRectF(100.5, 111, 300, 200), QRectF(100, 100, 301, 213.5)}},
         1.0},
        {"no window of the application is listed", {QRectF(100, 100, 301, 214)}, {}, std::nullopt},
        {"the application reports no window", {}, {{QRectF(100, 100, 300, 200), {}}}, std::nullopt},
        {"another window than the listed one",
         {QRectF(100, 100, 123, 77)},
         {{QRectF(100.5, 111, 300, 200), QRectF(100, 100, 301, 213.5)}},
         std::nullopt},
        {"sizes that name two ratios and no place to decide",
         {QRectF(50, 50, 300, 200)},
         {{QRectF(700, 500, 600, 400), {}}, {QRectF(500, 300, 150, 100), {}}},
         std::nullopt},
        {"a ratio no toolkit uses",
         {QRectF(0, 0, 3000, 2000)},
         {{QRectF(0, 0, 300, 200), {}}},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<double> got = reportedPerQtUnit(c.reported, c.listed);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) {
            EXPECT_NEAR(*got, *c.want, 1e-9);
        }
    }
}
