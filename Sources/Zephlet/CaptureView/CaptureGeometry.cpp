/*
 * Computes the rectangles and hits for drawing, moving and resizing a selection. The functions
 * keep no state: each takes a rectangle and returns a new one, so a drag can start with hit() and
 * pass its handle to resized(), or go to moved(). anchor() is the base of the hit zones, and the
 * order in which limits are applied decides which one wins when they conflict.
 */
#include "Zephlet/CaptureView/CaptureGeometry.h"

#include <algorithm>
#include <cmath>

namespace CaptureGeometry {

QPointF anchor(CaptureHandle handle, const QRectF& r) {
    const double midX = r.x() + r.width() / 2, midY = r.y() + r.height() / 2;
    switch (handle) {
    case CaptureHandle::topLeft: return {r.x(), maxY(r)};
    case CaptureHandle::top: return {midX, maxY(r)};
    case CaptureHandle::topRight: return {maxX(r), maxY(r)};
    case CaptureHandle::right: return {maxX(r), midY};
    case CaptureHandle::bottomRight: return {maxX(r), r.y()};
    case CaptureHandle::bottom: return {midX, r.y()};
    case CaptureHandle::bottomLeft: return {r.x(), r.y()};
    case CaptureHandle::left: return {r.x(), midY};
    }
    return {};
}

bool isCorner(CaptureHandle handle) {
    return handle == CaptureHandle::topLeft || handle == CaptureHandle::topRight ||
           handle == CaptureHandle::bottomRight || handle == CaptureHandle::bottomLeft;
}

namespace {

QRectF zone(CaptureHandle handle, const QRectF& r, double radius) {
    const QPointF a = anchor(handle, r);
    if (isCorner(handle)) return {a.x() - radius, a.y() - radius, 2 * radius, 2 * radius};
    // Edge zones fill the gap between the corner squares. For a 100 x 60 rectangle at (0, 0) and
    // radius 5, the top-left square covers x -5 to 5 and y 55 to 65, and the top strip runs from x
    // = 5 to 95 at the same height.
    if (handle == CaptureHandle::top || handle == CaptureHandle::bottom)
        return {r.x() + radius, a.y() - radius, std::max(r.width() - 2 * radius, 0.0), 2 * radius};
    return {a.x() - radius, r.y() + radius, 2 * radius, std::max(r.height() - 2 * radius, 0.0)};
}

// Corners first, so a corner wins where its zone overlaps an edge's.
constexpr std::array<CaptureHandle, 8> kHitOrder = {
    CaptureHandle::topLeft, CaptureHandle::topRight, CaptureHandle::bottomRight, CaptureHandle::bottomLeft,
    CaptureHandle::top,     CaptureHandle::right,    CaptureHandle::bottom,      CaptureHandle::left};

} // namespace

std::optional<CaptureDrag> hit(const QPointF& p, const QRectF& r, double radius) {
    for (CaptureHandle handle : kHitOrder) {
        const QRectF z = zone(handle, r, radius);
        // On a rectangle 8 wide with radius 5 the top and bottom strips shrink to zero width and
        // are skipped, which leaves the corners to grab. A zero radius drops all zones this way.
        if (z.width() <= 0 || z.height() <= 0) continue;
        // Every edge of a zone belongs to it.
        if (p.x() >= z.x() && p.x() <= maxX(z) && p.y() >= z.y() && p.y() <= maxY(z)) return CaptureDrag::handle(handle);
    }
    // Unlike the zones, the inside leaves out its maximum edges: with radius 0, a point at x = 100
    // of a rectangle from 0 to 100 hits nothing.
    if (p.x() >= r.x() && p.x() < maxX(r) && p.y() >= r.y() && p.y() < maxY(r)) return CaptureDrag::move();
    return std::nullopt;
}

QRectF drawn(const QPointF& a, const QPointF& b, const QRectF& bounds) {
    auto clamp = [&](const QPointF& p) {
        return QPointF(std::min(std::max(p.x(), bounds.x()), maxX(bounds)),
                       std::min(std::max(p.y(), bounds.y()), maxY(bounds)));
    };
    // Clamping comes before the sizes are taken. In bounds of 0 to 100, dragging from (20, 30) to
    // (120, -10) gives x 20 to 100 and y 0 to 30.
    const QPointF ca = clamp(a), cb = clamp(b);
    return {std::min(ca.x(), cb.x()), std::min(ca.y(), cb.y()), std::abs(ca.x() - cb.x()), std::abs(ca.y() - cb.y())};
}

QRectF moved(const QRectF& r, const QPointF& by, const QRectF& bounds) {
    // A width of 120 in bounds of 0 to 100 gives x = -20, so the right edge lands on 100.
    const double x = std::min(std::max(r.x() + by.x(), bounds.x()), maxX(bounds) - r.width());
    const double y = std::min(std::max(r.y() + by.y(), bounds.y()), maxY(bounds) - r.height());
    return {x, y, r.width(), r.height()};
}

QRectF resized(const QRectF& o, CaptureHandle handle, const QPointF& delta, const QRectF& bounds, double minimum) {
    double minX = o.x(), minY = o.y(), hiX = maxX(o), hiY = maxY(o);
    const bool left = handle == CaptureHandle::topLeft || handle == CaptureHandle::left ||
                      handle == CaptureHandle::bottomLeft;
    const bool right = handle == CaptureHandle::topRight || handle == CaptureHandle::right ||
                       handle == CaptureHandle::bottomRight;
    const bool top = handle == CaptureHandle::topLeft || handle == CaptureHandle::top ||
                     handle == CaptureHandle::topRight;
    const bool bottom = handle == CaptureHandle::bottomLeft || handle == CaptureHandle::bottom ||
                        handle == CaptureHandle::bottomRight;
    // A handle moves its own edges and the opposite ones stay fixed; a corner sets two of the
    // flags. The offset counts from `o`, not from an earlier result. With x from 10 to 50, minimum
    // 8 and the left edge dragged by 60, the edge would reach 70 but stops at 42, so the rectangle
    // cannot turn over.
    if (left) minX = std::min(std::max(o.x() + delta.x(), bounds.x()), maxX(o) - minimum);
    if (right) hiX = std::max(std::min(maxX(o) + delta.x(), maxX(bounds)), o.x() + minimum);
    if (top) hiY = std::max(std::min(maxY(o) + delta.y(), maxY(bounds)), o.y() + minimum);
    if (bottom) minY = std::min(std::max(o.y() + delta.y(), bounds.y()), maxY(o) - minimum);
    return {minX, minY, hiX - minX, hiY - minY};
}

QRectF snapped(const QRectF& r) {
    // std::round rounds halves away from zero.
    const double x0 = std::round(r.x()), y0 = std::round(r.y());
    // Rounding edges instead of sizes keeps rectangles that share an edge touching. An x of 0.4
    // and width of 1.2 ends at 1.6, so the result runs from 0 to 2, while a rounded width would
    // give 1.
    const double x1 = std::round(maxX(r)), y1 = std::round(maxY(r));
    return {x0, y0, x1 - x0, y1 - y0};
}

} // namespace CaptureGeometry
