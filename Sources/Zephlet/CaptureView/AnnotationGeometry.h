#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>

#include "Zephlet/CaptureView/Annotation.h"

// Turning a mouse drag into a shape, and the arrow's head. Points in the
// capture's space, y up.
namespace AnnotationGeometry {

struct ArrowHead {
    QPointF shaftEnd; // halfway along the head, so the shaft ends under it
    QPointF tip;
    QPointF left;
    QPointF right;
};

QPointF clamped(const QPointF& p, const QRectF& r);

// None for an arrow of no length. The head is 4 line widths long (at least
// 12) and 3.5 wide (at least 10), shrinking with an arrow shorter than it.
std::optional<ArrowHead> arrowHead(const QPointF& from, const QPointF& to, double lineWidth);
// Where an arrow dragged from `from` to `to` ends inside `within`; with
// `snap` it points in one of eight directions, keeps the drag's length as
// far as the rectangle allows, and starts from `from` clamped.
QPointF arrowEnd(const QPointF& from, const QPointF& to, bool snap, const QRectF& within);
// The shape a drag spans for rectangle, ellipse, arrow and mosaic
// (`constrained`: Shift, a square, circle or snapped arrow); none for pen
// and text, which the canvas follows itself.
std::optional<Annotation::Shape> dragShape(AnnotationTool tool, const QPointF& from, const QPointF& to,
                                           bool constrained, const QRectF& within);

} // namespace AnnotationGeometry
