/*
 * Fills one rounded path and strokes the same path as its rim.
 */
#include "Zephlet/CaptureView/CaptureBarChrome.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

namespace CaptureBarChrome {

void paintBackground(QWidget& bar) {
    QPainter painter(&bar);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    // The inset keeps the 1-wide rim inside the widget: a 100-wide bar gets a path from 0.5 to
    // 99.5.
    shape.addRoundedRect(QRectF(bar.rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    painter.fillPath(shape, QColor::fromRgbF(0.13f, 0.13f, 0.13f, 0.96f));
    painter.setPen(QPen(QColor::fromRgbF(1, 1, 1, 0.08f), 1));
    painter.drawPath(shape);
}

} // namespace CaptureBarChrome
