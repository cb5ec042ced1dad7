/*
 * Checks the arithmetic and the stored settings behind annotations without any widget: arrow
 * heads, snapped arrow ends, the shapes a drag makes and the style kept in a Defaults store.
 * Geometry cases pass points straight to free functions, with a small tolerance where lengths or
 * angles are computed. Style cases write keys by hand or save a style, then load it from a store
 * of their own.
 */
#include <QJsonValue>

#include <cmath>
#include <gtest/gtest.h>

#include "Zephlet/Core/Defaults.h"
#include "Zephlet/CaptureView/Annotation.h"
#include "Zephlet/CaptureView/AnnotationGeometry.h"

namespace {

using namespace AnnotationGeometry;

double distance(QPointF a, QPointF b) { return std::hypot(a.x() - b.x(), a.y() - b.y()); }

TEST(AnnotationModelTest, ArrowHeadTable) {
    // The rows fit a head 4 line widths long but at least 12, and 3.5 wide but at least 10: width
    // 2 would give 8 and 7 and is raised to 12 and 10, while width 6 gives 24 and 21.
    const struct {
        double length, lineWidth;
        double headLength, headWidth;
    } cases[] = {
        {8, 4, 8, 7},     // shorter than its head: 16 long, 14 wide, both cut by 8/16
        {100, 2, 12, 10}, // the minimum head
        {100, 4, 16, 14},
        {100, 6, 24, 21},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "length " << c.length << " width " << c.lineWidth);
        // (0.6, 0.8) has length 1, so the arrow is exactly c.length long, and its slant would show
        // x and y being mixed up.
        const QPointF from(10, 20), to(10 + c.length * 0.6, 20 + c.length * 0.8);
        const std::optional<ArrowHead> head = arrowHead(from, to, c.lineWidth);
        ASSERT_TRUE(head);
        EXPECT_EQ(head->tip, to);
        EXPECT_NEAR(distance(head->left, head->right), c.headWidth, 1e-9);
        const QPointF base = (head->left + head->right) / 2;
        EXPECT_NEAR(distance(base, to), c.headLength, 1e-9);
        // The shaft stops halfway into the head, short of the tip.
        EXPECT_NEAR(distance(head->shaftEnd, to), c.headLength / 2, 1e-9);
        // The base lies across the shaft, on the side of `from`.
        EXPECT_NEAR(distance(base, from), c.length - c.headLength, 1e-9);
    }
    // Equal ends give no direction to point a head in, so there is none.
    EXPECT_FALSE(arrowHead({5, 5}, {5, 5}, 4));
}

TEST(AnnotationModelTest, SnappedArrowEnd) {
    const QRectF canvas(0, 0, 400, 300);
    const QPointF from(100, 100);
    auto at = [&](double degrees, double length) {
        const double a = degrees * M_PI / 180;
        return from + length * QPointF(std::cos(a), std::sin(a));
    };
    auto angleOf = [&](QPointF end) { return std::atan2(end.y() - from.y(), end.x() - from.x()) * 180 / M_PI; };
    const struct {
        double degrees, want;
    } cases[] = {{22.5, 45}, {-22.5, -45}, {22.4, 0}, {10, 0}, {100, 90}, {-170, 180}, {67.5, 90}};
    // Angles go to the nearest multiple of 45. The halfway cases go away from zero: 22.5 becomes
    // 45 and -22.5 becomes -45, while 22.4 falls back to 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const QPointF end = arrowEnd(from, at(c.degrees, 50), true, canvas);
        // The remainder by 360 treats 180 and -180 as the same direction; atan2 may give either
        // for the -170 case.
        EXPECT_NEAR(std::abs(std::remainder(angleOf(end) - c.want, 360)), 0, 1e-6);
        EXPECT_NEAR(distance(from, end), 50, 1e-6); // the drag's length is kept
    }
    // Unsnapped: the point clamped.
    EXPECT_EQ(arrowEnd(from, {500, -20}, false, canvas), QPointF(400, 0));
    // A snapped direction leaving the canvas stops at its edge, from a start
    // clamped into it first.
    const QPointF end = arrowEnd({-50, 280}, at(40, 200) + QPointF(-150, 180), true, canvas);
    EXPECT_NEAR(end.y(), 300, 1e-9);
    EXPECT_NEAR(end.x(), 20, 1e-9); // 45 degrees from (0, 280)
    // A drag of no length stays at its start.
    EXPECT_EQ(arrowEnd(from, from, true, canvas), from);
}

TEST(AnnotationModelTest, DragShapes) {
    const QRectF canvas(0, 0, 200, 100);
    using A = Annotation;
    // Free drags are clamped; Shift makes a square limited by the nearer
    // edge in the drag's direction, so it never leaves the canvas.
    EXPECT_EQ(dragShape(AnnotationTool::rectangle, {50, 50}, {250, -30}, false, canvas),
              A::Shape(A::Rectangle{{50, 0, 150, 50}}));
    // 70 to the left and 60 up: the longer side sets the square, and the room of 190 and 80 does
    // not limit it.
    EXPECT_EQ(dragShape(AnnotationTool::rectangle, {190, 20}, {120, 80}, true, canvas),
              A::Shape(A::Rectangle{{120, 20, 70, 70}}));
    const auto nearCorner = dragShape(AnnotationTool::ellipse, {195, 95}, {230, 140}, true, canvas);
    ASSERT_TRUE(nearCorner);
    EXPECT_EQ(std::get<A::Ellipse>(*nearCorner).rect, QRectF(195, 95, 5, 5));
    const auto downLeft = dragShape(AnnotationTool::rectangle, {10, 60}, {-40, 40}, true, canvas);
    // The drag goes 50 left and 20 down, but there are just 10 points to the left edge. The square
    // hangs down from y 60, so its least y is 50.
    EXPECT_EQ(std::get<A::Rectangle>(*downLeft).rect, QRectF(0, 50, 10, 10));
    // Mosaic is never constrained.
    EXPECT_EQ(dragShape(AnnotationTool::mosaic, {10, 10}, {40, 20}, true, canvas),
              A::Shape(A::Mosaic{{10, 10, 30, 10}}));
    // An arrow keeps its start and end in drag order, each clamped by itself.
    EXPECT_EQ(dragShape(AnnotationTool::arrow, {-10, 10}, {300, 10}, false, canvas),
              A::Shape(A::Arrow{{0, 10}, {200, 10}}));
    // Pen and text are not made from two drag points, so there is no shape.
    EXPECT_FALSE(dragShape(AnnotationTool::pen, {1, 1}, {5, 5}, false, canvas));
    EXPECT_FALSE(dragShape(AnnotationTool::text, {1, 1}, {5, 5}, false, canvas));
}

TEST(AnnotationModelTest, StyleLoadsWhatIsStoredAndFallsBackPerKey) {
    Defaults empty;
    EXPECT_EQ(AnnotationStyle::load(empty), AnnotationStyle{});

    Defaults odd;
    // Each key is bad in its own way: an unknown colour name, numbers beyond either end of the
    // sizes 0 to 2, and a number stored as a string.
    odd.setString(QStringLiteral("capture.annotation.color"), QStringLiteral("Purple"));
    odd.setInteger(QStringLiteral("capture.annotation.lineSize"), 7);
    odd.setInteger(QStringLiteral("capture.annotation.textSize"), -1);
    odd.setString(QStringLiteral("capture.annotation.mosaicSize"), QStringLiteral("2"));
    EXPECT_EQ(AnnotationStyle::load(odd), AnnotationStyle{});

    Defaults sizes;
    sizes.setString(QStringLiteral("capture.annotation.color"), QStringLiteral("black"));
    sizes.setInteger(QStringLiteral("capture.annotation.lineSize"), 0);
    // Not a whole number, so this key falls back to medium; cutting it to 2 would give large. The
    // good keys around it still load.
    sizes.setDouble(QStringLiteral("capture.annotation.textSize"), 2.5);
    sizes.setInteger(QStringLiteral("capture.annotation.mosaicSize"), 2);
    const AnnotationStyle loaded = AnnotationStyle::load(sizes);
    EXPECT_EQ(loaded.color, AnnotationColor::black);
    EXPECT_EQ(loaded.lineSize, AnnotationSize::small);
    EXPECT_EQ(loaded.textSize, AnnotationSize::medium);
    EXPECT_EQ(loaded.mosaicSize, AnnotationSize::large);

    for (AnnotationColor color : kAnnotationColors) {
        // The three sizes differ, so a value saved or loaded under another size's key would not
        // compare equal.
        const AnnotationStyle style{color, AnnotationSize::large, AnnotationSize::small, AnnotationSize::medium};
        Defaults store;
        style.save(store);
        EXPECT_EQ(AnnotationStyle::load(store), style) << AnnotationColors::rawValue(color).toStdString();
        // Reads the key directly, since a round trip would also pass if save and load agreed on a
        // wrong key or number.
        EXPECT_EQ(store.integer(QStringLiteral("capture.annotation.lineSize")), 2);
    }
}

TEST(AnnotationModelTest, SizesPerTool) {
    const AnnotationStyle style{AnnotationColor::red, AnnotationSize::small, AnnotationSize::large,
                                AnnotationSize::medium};
    EXPECT_EQ(style.size(AnnotationTool::pen), AnnotationSize::small);
    EXPECT_EQ(style.size(AnnotationTool::text), AnnotationSize::large);
    EXPECT_EQ(style.size(AnnotationTool::mosaic), AnnotationSize::medium);
    // Changes the mosaic size alone and gives the result as a new style; the line and text sizes
    // carry over.
    const AnnotationStyle next = style.withSize(AnnotationTool::mosaic, AnnotationSize::large);
    EXPECT_EQ(next, (AnnotationStyle{AnnotationColor::red, AnnotationSize::small, AnnotationSize::large,
                                     AnnotationSize::large}));
    // Colour names are matched with their case, so a capital letter is enough to make one unknown.
    EXPECT_FALSE(AnnotationColors::fromRawValue(QStringLiteral("Red")));
    EXPECT_EQ(AnnotationColors::rgb(AnnotationColor::blue).name(), QStringLiteral("#007aff"));
}

} // namespace
