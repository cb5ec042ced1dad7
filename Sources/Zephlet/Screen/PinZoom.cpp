#include "Zephlet/Screen/PinZoom.h"

#include <algorithm>
#include <cmath>

namespace PinZoom {

namespace {

double away(double v) { return v < 0 ? -std::round(-v) : std::round(v); }

double fraction(double anchor, double min, double length) {
    if (length <= 0) return 0.5;
    const double f = (anchor - min) / length;
    if (f <= 0) return 0;
    return std::min(f, 1.0);
}

} // namespace

Limits limits(const QSizeF& imageSize, const QSizeF& screen, double screenScale) {
    Limits out;
    const double shorter = std::min(imageSize.width(), imageSize.height());
    out.min = shorter > 0 ? std::min(1.0, kMinSide / shorter) : 1;
    double max = kMaxZoom;
    const double w = imageSize.width(), h = imageSize.height();
    const double scale = screenScale > 0 ? screenScale : 1;
    if (w > 0 && h > 0) {
        if (!screen.isEmpty()) max = std::min({max, 2 * screen.width() / w, 2 * screen.height() / h});
        max = std::min({max, kWindowPixelLimit / (w * scale), kWindowPixelLimit / (h * scale)});
    }
    out.max = std::max(out.min, max);
    return out;
}

double clamp(double zoom, const Limits& limits) {
    if (!(zoom > limits.min)) zoom = limits.min; // also NaN
    return std::min(zoom, limits.max);
}

double initial(const QRectF& frame, const QSizeF& imageSize, const Limits& limits) {
    if (imageSize.width() <= 0) return 1;
    return clamp(frame.width() / imageSize.width(), limits);
}

QRectF zoomed(const QRectF& frame, const QSizeF& imageSize, double zoom, std::optional<QPointF> anchor) {
    const QPointF a = anchor.value_or(frame.center());
    const double fx = fraction(a.x(), frame.left(), frame.width());
    const double fy = fraction(a.y(), frame.top(), frame.height());
    const double w = std::max(1.0, away(imageSize.width() * zoom));
    const double h = std::max(1.0, away(imageSize.height() * zoom));
    return {away(a.x() - fx * w), away(a.y() - fy * h), w, h};
}

} // namespace PinZoom
