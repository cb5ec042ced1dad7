#pragma once

#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>

// Rectangle rules shared by reading, painting and the watch. They follow the
// desktop's own rectangle arithmetic rather than Qt's, which differs at the
// edges: two rectangles that only touch intersect in a rectangle of zero
// width (Qt answers an empty one), and a rectangle of zero size still takes
// part in a union (Qt skips it). "No rectangle at all" (the null rectangle)
// is an empty optional.
//
// Rectangles are taken standardised (a negative width or height flips the
// edges) and hold finite values; the y direction is whatever the caller's
// space uses, except in flipped().
namespace Geometry {

// The same rectangle with a non-negative width and height.
QRectF standardized(const QRectF& rect);

// The overlap of two rectangles, or nothing when they are apart (touching
// edges give a rectangle of zero width or height).
std::optional<QRectF> intersection(const QRectF& a, const QRectF& b);

// The smallest rectangle holding both, zero-size ones included.
QRectF united(const QRectF& a, const QRectF& b);

// The smallest rectangle with whole-number edges that holds the rectangle
// (edges rounded outward).
QRectF integral(const QRectF& rect);

// Rounds to the nearest whole number, halves away from zero.
double rounded(double value);

// The rectangle in the other vertical convention of a space `height` tall:
// origin top left with y down becomes origin bottom left with y up, and back.
QRectF flipped(const QRectF& rect, double height);

// The rectangle made integral, then clipped to an image of `size` pixels
// (origin top left): the pixel region a measure reads. Nothing when the
// result is null or not finite; the caller checks the size it needs.
std::optional<QRect> pixelRegion(const QRectF& rect, const QSize& size);

} // namespace Geometry
