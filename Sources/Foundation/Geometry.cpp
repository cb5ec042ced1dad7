#include "Foundation/Geometry.h"

#include <algorithm>
#include <cmath>

namespace Geometry {

QRectF standardized(const QRectF& rect) { return rect.normalized(); }

std::optional<QRectF> intersection(const QRectF& a, const QRectF& b) {
    const QRectF r = standardized(a);
    const QRectF s = standardized(b);
    const double left = std::max(r.left(), s.left());
    const double right = std::min(r.right(), s.right());
    const double top = std::max(r.top(), s.top());
    const double bottom = std::min(r.bottom(), s.bottom());
    if (left > right || top > bottom) return std::nullopt;
    return QRectF(left, top, right - left, bottom - top);
}

QRectF united(const QRectF& a, const QRectF& b) {
    const QRectF r = standardized(a);
    const QRectF s = standardized(b);
    const double left = std::min(r.left(), s.left());
    const double top = std::min(r.top(), s.top());
    return QRectF(left, top, std::max(r.right(), s.right()) - left, std::max(r.bottom(), s.bottom()) - top);
}

QRectF integral(const QRectF& rect) {
    const QRectF r = standardized(rect);
    const double left = std::floor(r.left());
    const double top = std::floor(r.top());
    return QRectF(left, top, std::ceil(r.right()) - left, std::ceil(r.bottom()) - top);
}

double rounded(double value) { return std::round(value); }

QRectF flipped(const QRectF& rect, double height) {
    const QRectF r = standardized(rect);
    return QRectF(r.x(), height - r.bottom(), r.width(), r.height());
}

std::optional<QRect> pixelRegion(const QRectF& rect, const QSize& size) {
    if (!std::isfinite(rect.x()) || !std::isfinite(rect.y()) || !std::isfinite(rect.width()) ||
        !std::isfinite(rect.height()))
        return std::nullopt;
    const auto clipped = intersection(integral(rect), QRectF(0, 0, size.width(), size.height()));
    if (!clipped) return std::nullopt;
    return QRect(int(clipped->x()), int(clipped->y()), int(clipped->width()), int(clipped->height()));
}

} // namespace Geometry
