#include "Platform/Screens.h"

#include <cmath>

#include "Platform/Platform.h"

namespace Platform {

std::optional<Screen> Screens::screenContaining(const QPointF& point) const {
    for (const Screen& screen : screens()) {
        // Edges count as inside: a point on the last row or column of a
        // display is still on it.
        const QRectF& f = screen.frame;
        if (point.x() >= f.left() && point.x() <= f.right() && point.y() >= f.top() && point.y() <= f.bottom())
            return screen;
    }
    return std::nullopt;
}

namespace Coordinates {

// Qt y of the main screen's bottom edge: the program's y = 0.
static double baseline(const QRectF& main) { return main.y() + main.height(); }

QPointF toQt(const QPointF& point, const QRectF& main) { return {point.x() + main.x(), baseline(main) - point.y()}; }
QPointF fromQt(const QPointF& point, const QRectF& main) { return {point.x() - main.x(), baseline(main) - point.y()}; }
QRectF toQt(const QRectF& rect, const QRectF& main) {
    return {rect.x() + main.x(), baseline(main) - (rect.y() + rect.height()), rect.width(), rect.height()};
}
QRectF fromQt(const QRectF& rect, const QRectF& main) {
    return {rect.x() - main.x(), baseline(main) - (rect.y() + rect.height()), rect.width(), rect.height()};
}

QRect toQt(const QRectF& rect) {
    const QRectF r = toQt(rect, Platform::screens().mainQtGeometry());
    return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(std::lround(r.width())),
                 int(std::lround(r.height())));
}
QRectF fromQt(const QRect& rect) { return fromQt(QRectF(rect), Platform::screens().mainQtGeometry()); }
QPointF fromQt(const QPoint& point) { return fromQt(QPointF(point), Platform::screens().mainQtGeometry()); }

} // namespace Coordinates

} // namespace Platform
