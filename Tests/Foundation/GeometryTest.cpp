#include "Foundation/Geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(GeometryTest, IntersectionKeepsTouchingEdgesAndRefusesApartRectangles) {
    struct Case {
        const char* what;
        QRectF a, b;
        std::optional<QRectF> expected;
    };
    const QList<Case> cases = {
        {"overlap", {0, 0, 10, 10}, {5, 5, 10, 10}, QRectF(5, 5, 5, 5)},
        {"touching edge gives zero width", {0, 0, 10, 10}, {10, 2, 5, 5}, QRectF(10, 2, 0, 5)},
        {"apart", {0, 0, 10, 10}, {11, 0, 5, 5}, std::nullopt},
        {"negative size is standardised", {10, 10, -10, -10}, {5, 5, 10, 10}, QRectF(5, 5, 5, 5)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Geometry::intersection(c.a, c.b), c.expected) << c.what;
}

TEST(GeometryTest, UnionIntegralRoundingAndFlip) {
    // A zero-size rectangle still counts in a union, unlike Qt's own.
    EXPECT_EQ(Geometry::united(QRectF(0, 0, 2, 2), QRectF(10, 10, 0, 0)), QRectF(0, 0, 10, 10));
    EXPECT_EQ(Geometry::integral(QRectF(0.5, 1.2, 2.0, 0.1)), QRectF(0, 1, 3, 1));
    EXPECT_EQ(Geometry::integral(QRectF(-0.5, -1.5, 1, 1)), QRectF(-1, -2, 2, 2));
    EXPECT_EQ(Geometry::rounded(2.5), 3);
    EXPECT_EQ(Geometry::rounded(-2.5), -3);
    EXPECT_EQ(Geometry::rounded(-2.4), -2);
    EXPECT_EQ(Geometry::flipped(QRectF(10, 0, 5, 20), 100), QRectF(10, 80, 5, 20));
    EXPECT_EQ(Geometry::flipped(Geometry::flipped(QRectF(1, 2, 3, 4), 50), 50), QRectF(1, 2, 3, 4));
}

TEST(GeometryTest, PixelRegionRoundsOutwardThenClips) {
    EXPECT_EQ(Geometry::pixelRegion(QRectF(-3.5, 2.2, 10, 3), QSize(5, 5)), QRect(0, 2, 5, 3));
    EXPECT_EQ(Geometry::pixelRegion(QRectF(6, 6, 3, 3), QSize(5, 5)), std::nullopt);
    EXPECT_EQ(Geometry::pixelRegion(QRectF(qQNaN(), 0, 3, 3), QSize(5, 5)), std::nullopt);
}

} // namespace
