#pragma once

#include <QPointF>
#include <QRectF>

#include <array>
#include <optional>
#include <variant>

// The rectangle arithmetic of a screen selection. Every rectangle and point
// here is in one unflipped space: points, y growing upward, so a
// rectangle's top is its larger y (QRectF's y() is the bottom edge).

// The eight resize handles, clockwise from the top-left corner.
enum class CaptureHandle { topLeft, top, topRight, right, bottomRight, bottom, bottomLeft, left };

inline constexpr std::array<CaptureHandle, 8> kCaptureHandles = {
    CaptureHandle::topLeft,    CaptureHandle::top,    CaptureHandle::topRight,   CaptureHandle::right,
    CaptureHandle::bottomRight, CaptureHandle::bottom, CaptureHandle::bottomLeft, CaptureHandle::left};

// What a press starts: a handle drag, or a move of the whole selection.
struct CaptureDrag {
    static CaptureDrag move() { return CaptureDrag{}; }
    static CaptureDrag handle(CaptureHandle h) { return CaptureDrag{h}; }
    bool isMove() const { return !m_handle; }
    std::optional<CaptureHandle> handle() const { return m_handle; }
    bool operator==(const CaptureDrag&) const = default;

    std::optional<CaptureHandle> m_handle;
};

namespace CaptureGeometry {

inline double maxX(const QRectF& r) { return r.x() + r.width(); }
inline double maxY(const QRectF& r) { return r.y() + r.height(); }

// Where a handle sits on `r` (its corner or the middle of its edge).
QPointF anchor(CaptureHandle handle, const QRectF& r);
bool isCorner(CaptureHandle handle);

// The handle a point hits (corners before edges), else a move when the
// point lies inside `r`, else nothing. Zones reach `radius` around each
// handle; with radius 0 no handle can be hit.
std::optional<CaptureDrag> hit(const QPointF& p, const QRectF& r, double radius);
// The normalised rectangle spanned by `a` and `b`, both clamped into
// `bounds`; it may be empty.
QRectF drawn(const QPointF& a, const QPointF& b, const QRectF& bounds);
// `r` moved by (dx, dy) and kept inside `bounds` as far as it fits (the
// upper limit applies last: a rectangle larger than the bounds ends flush
// with their maximum edge).
QRectF moved(const QRectF& r, const QPointF& by, const QRectF& bounds);
// `original` with the handle's edges moved by `delta`, kept inside
// `bounds`, never narrower or lower than `minimum` (the minimum wins over
// the bounds).
QRectF resized(const QRectF& original, CaptureHandle handle, const QPointF& delta, const QRectF& bounds,
               double minimum = 8);
// The rectangle rebuilt from its edges rounded to whole points, halves
// away from zero.
QRectF snapped(const QRectF& r);

} // namespace CaptureGeometry
