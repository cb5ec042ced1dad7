#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QSizeF>

#include <optional>

#include "Zephlet/CaptureView/Annotation.h"

class QPainter;

// Draws annotations: baked into a copy of a capture at its full pixel size
// (the canvas's composite, and what is copied, saved or pinned), or one at
// a time into any painter whose user space is the capture's point space
// with y up (the canvas on screen).
namespace AnnotationRenderer {

// A new image with the annotations drawn in, oldest first; the image itself
// for no annotations; none when the image cannot be painted on.
std::optional<QImage> render(const QList<Annotation>& annotations, const QImage& image, double scale);

// One annotation. `imageSize` is the capture in points (mosaic areas are
// clipped to it); `source` the capture's pixels a mosaic averages, or
// none: the mosaic shows as translucent grey.
void draw(QPainter& painter, const Annotation& annotation, const QSizeF& imageSize, const QImage* source);

// The text font of a size: the system font at 14, 20 or 28 points, medium
// weight.
QFont textFont(AnnotationSize size);
// The height a text block takes: its wrapped lines at `width`, at least one
// line of its font.
double textHeight(const QString& text, const QFont& font, double width);

// Through the points, each pair's midpoint reached by a curve under the
// first; the last point by a line.
QPainterPath penPath(const QList<QPointF>& points);

// One pixel per mosaic cell of `area` (points, y up) of an image whose
// size in points is `imageSize`: each cell the rounded mean of the
// premultiplied pixels under it; cells at most `block` points wide and
// high. None for a degenerate size or block, or an area off the image.
std::optional<QImage> pixelated(const QImage& image, const QRectF& area, const QSizeF& imageSize, double block);

} // namespace AnnotationRenderer
