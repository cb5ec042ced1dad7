/*
 * Works out the shapes that drags make, keeping them inside a given rectangle. dragShape clamps
 * the press and current points and builds the shape for the tool, with arrowEnd supplying the end
 * of an arrow; arrowHead turns a finished arrow's ends into the outline of its head. Nothing is
 * stored between calls, so a drag can be recomputed from its start at any moment.
 */
#include "Zephlet/CaptureView/AnnotationGeometry.h"

#include <algorithm>
#include <cmath>

namespace AnnotationGeometry {

namespace {

double maxX(const QRectF& r) { return r.x() + r.width(); }
double maxY(const QRectF& r) { return r.y() + r.height(); }

// Takes the corners in either order: (10, 10) and (4, 12) give x 4, y 10, width 6, height 2.
QRectF spanned(const QPointF& a, const QPointF& e) {
    return {std::min(a.x(), e.x()), std::min(a.y(), e.y()), std::abs(e.x() - a.x()), std::abs(e.y() - a.y())};
}

} // namespace

QPointF clamped(const QPointF& p, const QRectF& r) {
    // The inner max keeps the bounds in order for a rectangle of negative size, as std::clamp
    // requires.
    return {std::clamp(p.x(), r.x(), std::max(r.x(), maxX(r))), std::clamp(p.y(), r.y(), std::max(r.y(), maxY(r)))};
}

std::optional<ArrowHead> arrowHead(const QPointF& from, const QPointF& to, double lineWidth) {
    const QPointF delta = to - from;
    const double length = std::hypot(delta.x(), delta.y());
    // Without a length there is no direction, and the division below would fail.
    if (!(length > 0)) return std::nullopt;
    double h = std::max(4 * lineWidth, 12.0);
    double b = std::max(3.5 * lineWidth, 10.0);
    if (h > length) {
        // An arrow shorter than its head shrinks the head in proportion: line width 2 and length 6
        // turn 12 by 10 into 6 by 5. b must be scaled before h is overwritten.
        b = b * length / h;
        h = length;
    }
    const QPointF d = delta / length;
    const QPointF base = to - h * d;
    const QPointF normal(-d.y(), d.x());
    return ArrowHead{to - 0.5 * h * d, to, base + (b / 2) * normal, base - (b / 2) * normal};
}

QPointF arrowEnd(const QPointF& from, const QPointF& to, bool snap, const QRectF& within) {
    if (!snap) return clamped(to, within);
    const QPointF s = clamped(from, within);
    const QPointF delta = to - s;
    double r = std::hypot(delta.x(), delta.y());
    if (!(r > 0)) return s;
    // Eight directions, a drag at exactly 22.5 degrees going to the 45-degree
    // one. atan2 of such a drag lands a rounding error either side of the
    // half, so the half is nudged away from zero before rounding.
    const double steps = std::atan2(delta.y(), delta.x()) / (M_PI / 4);
    // A drag at 22.5 degrees is 0.5 steps and rounds to 1, which is 45 degrees; at -22.5 it goes
    // to -45.
    const double angle = std::round(steps + std::copysign(1e-9, steps)) * (M_PI / 4);
    double c = std::cos(angle), n = std::sin(angle);
    // The cosine of 90 degrees comes out as a tiny positive number. For an arrow going straight up
    // from the right edge, the room of 0 divided by it would cut the length to 0.
    if (std::abs(c) < 1e-9) c = 0;
    if (std::abs(n) < 1e-9) n = 0;
    // Shortens the arrow instead of clamping its end, which would bend it off the snapped
    // direction. With 20 of room at 45 degrees, r is at most about 28.3.
    if (c > 0) r = std::min(r, (maxX(within) - s.x()) / c);
    if (c < 0) r = std::min(r, (within.x() - s.x()) / c);
    if (n > 0) r = std::min(r, (maxY(within) - s.y()) / n);
    if (n < 0) r = std::min(r, (within.y() - s.y()) / n);
    return s + r * QPointF(c, n);
}

std::optional<Annotation::Shape> dragShape(AnnotationTool tool, const QPointF& from, const QPointF& to,
                                           bool constrained, const QRectF& within) {
    switch (tool) {
    case AnnotationTool::rectangle:
    case AnnotationTool::ellipse: {
        const QPointF a = clamped(from, within);
        QPointF e = clamped(to, within);
        if (constrained) {
            const bool right = e.x() >= a.x(), up = e.y() >= a.y();
            const double roomX = right ? maxX(within) - a.x() : a.x() - within.x();
            const double roomY = up ? maxY(within) - a.y() : a.y() - within.y();
            // The longer side wins as far as there is room both ways: 30 across and 12 up with 20
            // of room above gives a square of 20.
            const double side = std::min({std::max(std::abs(e.x() - a.x()), std::abs(e.y() - a.y())), roomX, roomY});
            e = a + QPointF(right ? side : -side, up ? side : -side);
        }
        const QRectF rect = spanned(a, e);
        if (tool == AnnotationTool::rectangle) return Annotation::Rectangle{rect};
        return Annotation::Ellipse{rect};
    }
    case AnnotationTool::arrow:
        return Annotation::Arrow{clamped(from, within), arrowEnd(from, to, constrained, within)};
    // Shift has no effect on a mosaic.
    case AnnotationTool::mosaic: return Annotation::Mosaic{spanned(clamped(from, within), clamped(to, within))};
    case AnnotationTool::pen:
    // These are not made from two points; the canvas collects strokes and text itself.
    case AnnotationTool::text: return std::nullopt;
    }
    return std::nullopt;
}

} // namespace AnnotationGeometry
