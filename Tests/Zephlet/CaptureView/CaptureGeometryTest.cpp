#include "Zephlet/CaptureView/CaptureGeometry.h"

#include <gtest/gtest.h>

#include <ostream>

inline void PrintTo(const QRectF& r, std::ostream* os) {
    *os << '(' << r.x() << ", " << r.y() << ", " << r.width() << ", " << r.height() << ')';
}

namespace {

using H = CaptureHandle;
std::optional<CaptureDrag> handle(H h) { return CaptureDrag::handle(h); }
const std::optional<CaptureDrag> kMove = CaptureDrag::move();
const std::optional<CaptureDrag> kNone;

TEST(CaptureGeometryTest, HitTable) {
    const QRectF r(100, 100, 200, 100);
    const QRectF narrow(100, 100, 10, 100); // narrower than two radii
    const struct {
        QPointF p;
        QRectF rect;
        double radius;
        std::optional<CaptureDrag> want;
    } cases[] = {
        {{100, 200}, r, 6, handle(H::topLeft)},
        {{106, 200}, r, 6, handle(H::topLeft)}, // on the top zone too: corners win
        {{200, 195}, r, 6, handle(H::top)},
        {{200, 150}, r, 6, kMove},
        {{90, 150}, r, 6, kNone},
        {{300, 150}, r, 6, handle(H::right)},
        {{306, 94}, r, 6, handle(H::bottomRight)}, // the zone's own edges belong to it
        {{200, 106}, r, 6, handle(H::bottom)},
        {{94, 150}, r, 6, handle(H::left)},
        // Narrow: no top zone; overlapping corners, the earlier one wins
        // (top left before top right, bottom right before bottom left).
        {{105, 200}, narrow, 6, handle(H::topLeft)},
        {{105, 100}, narrow, 6, handle(H::bottomRight)},
        // Radius 0: no handle at all; maximum edges outside, minimum inside.
        {{100, 200}, r, 0, kNone},
        {{300, 150}, r, 0, kNone},
        {{200, 200}, r, 0, kNone},
        {{100, 100}, r, 0, kMove},
        {{200, 150}, r, 0, kMove},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CaptureGeometry::hit(c.p, c.rect, c.radius), c.want)
            << c.p.x() << "," << c.p.y() << " radius " << c.radius;
}

TEST(CaptureGeometryTest, DrawnMovedAndResized) {
    const QRectF bounds(0, 0, 400, 300);
    EXPECT_EQ(CaptureGeometry::drawn({50, 50}, {-20, 500}, bounds), QRectF(0, 50, 50, 250));
    EXPECT_EQ(CaptureGeometry::drawn({50, 50}, {50, 80}, bounds), QRectF(50, 50, 0, 30));
    EXPECT_EQ(CaptureGeometry::moved({10, 10, 100, 100}, {-50, 500}, bounds), QRectF(0, 200, 100, 100));
    EXPECT_EQ(CaptureGeometry::moved({0, 0, 500, 100}, {0, 0}, bounds).x(), -100);
    // A handle never drags its edge across the opposite one.
    const QRectF o(100, 100, 100, 50);
    EXPECT_EQ(CaptureGeometry::resized(o, H::left, {300, 0}, bounds), QRectF(192, 100, 8, 50));
    EXPECT_EQ(CaptureGeometry::resized(o, H::top, {0, -300}, bounds), QRectF(100, 100, 100, 8));
    EXPECT_EQ(CaptureGeometry::resized(o, H::bottomRight, {500, -500}, bounds), QRectF(100, 0, 300, 150));
    // The minimum wins over the bounds.
    EXPECT_EQ(CaptureGeometry::resized({396, 0, 4, 50}, H::right, {10, 0}, bounds).width(), 8);
    EXPECT_EQ(CaptureGeometry::snapped({10.5, 20.4, 100, 50.2}), QRectF(11, 20, 100, 51));
    EXPECT_EQ(CaptureGeometry::snapped({-10.5, 0, 1, 1}), QRectF(-11, 0, 1, 1));
}

} // namespace
