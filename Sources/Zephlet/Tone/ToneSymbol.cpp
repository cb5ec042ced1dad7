/*
 * Turns a symbol name into an outline on a 24-unit grid and strokes it, scaled and centred, into
 * the caller's box. The name test and the drawing share one lookup, in which an empty path means
 * an unknown name, so a new branch there serves both. The path is built anew on each call.
 */
#include "Zephlet/Tone/ToneSymbol.h"

#include <QPainter>
#include <QPainterPath>

namespace ToneSymbol {

namespace {

// Each symbol in a 24 × 24 box.
QPainterPath path(const QString& name) {
    QPainterPath p;
    if (name == QLatin1String("bubble.left")) {
        QPainterPath body;
        body.addRoundedRect(QRectF(2.5, 4, 19, 13.5), 5.5, 5.5);
        QPainterPath tail;
        tail.moveTo(5.5, 15);
        tail.lineTo(4, 21);
        tail.lineTo(11, 17);
        tail.closeSubpath();
        // United into one outline: stroked as two shapes, the edges would show where the tail
        // overlaps the body.
        p = body.united(tail).simplified();
    } else if (name == QLatin1String("briefcase")) {
        p.addRoundedRect(QRectF(3, 8, 18, 12), 2.5, 2.5);
        p.moveTo(9, 8);
        p.lineTo(9, 6);
        p.quadTo(9, 4.5, 10.5, 4.5);
        p.lineTo(13.5, 4.5);
        p.quadTo(15, 4.5, 15, 6);
        p.lineTo(15, 8);
        p.moveTo(3, 13);
        p.lineTo(21, 13);
    } else if (name == QLatin1String("heart")) {
        p.moveTo(12, 20);
        p.cubicTo(6, 15.5, 3, 12.5, 3, 8.8);
        p.cubicTo(3, 6, 5.1, 4, 7.7, 4);
        p.cubicTo(9.5, 4, 11, 5, 12, 6.6);
        p.cubicTo(13, 5, 14.5, 4, 16.3, 4);
        p.cubicTo(18.9, 4, 21, 6, 21, 8.8);
        p.cubicTo(21, 12.5, 18, 15.5, 12, 20);
        p.closeSubpath();
    } else if (name == QLatin1String("laptopcomputer")) {
        p.addRoundedRect(QRectF(5, 5, 14, 10.5), 1.5, 1.5);
        p.moveTo(2, 19);
        p.lineTo(22, 19);
    } else if (name == QLatin1String("chevron.down")) {
        p.moveTo(5, 8.5);
        p.lineTo(12, 15.5);
        p.lineTo(19, 8.5);
    } else if (name == QLatin1String("checkmark")) {
        p.moveTo(4.5, 12.5);
        p.lineTo(9.5, 17.5);
        p.lineTo(19.5, 6.5);
    }
    return p;
}

} // namespace

bool known(const QString& name) { return !path(name).isEmpty(); }

void paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color, double weight) {
    const QPainterPath shape = path(name);
    if (shape.isEmpty()) return;
    const double side = std::min(box.width(), box.height());
    const double scale = side / 24.0;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Puts the grid's middle (12, 12) on the box's centre: a 48 × 24 box at the origin has scale 1
    // and moves the grid to (12, 0).
    painter.translate(box.center().x() - 12 * scale, box.center().y() - 12 * scale);
    painter.scale(scale, scale);
    // Small symbols need a relatively heavier line to stay legible.
    const double width = 2.0 * weight * std::max(1.0, 12.0 / side);
    // The painter scales the pen too, so the width is in grid units: at weight 1 a side of 24
    // gives 2 × 1 = 2, a side of 6 gives 4 × 0.25 = 1.
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
    painter.restore();
}

} // namespace ToneSymbol
