#include "Zephlet/Settings/MenuBarIcon.h"

#include <QPainter>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace MenuBarIcon {

namespace {

constexpr double kExponent = 2.0 / 2.4;
constexpr double kPi = std::numbers::pi;

double signedPower(double v) { return std::copysign(std::pow(std::abs(v), kExponent), v); }

QPointF point(double t) { return {512 + 334 * signedPower(std::cos(t)), 466 + 282 * signedPower(std::sin(t))}; }

QPointF unit(QPointF v) {
    const double length = std::hypot(v.x(), v.y());
    return length > 0 ? v / length : v;
}

const QPointF kIn = unit({0.2, 1});
const QPointF kOut = unit({-0.9, -0.43});

// Design units to the 18-unit square: the design point (512, 531) lands in
// the middle.
QTransform designToIcon() {
    QTransform t;
    t.translate(9, 9);
    t.scale(17.0 / 694, 17.0 / 694);
    t.translate(-512, -531);
    return t;
}

// Colours that hold against light and dark panels alike.
const QColor kAccent(0x2A, 0x7A, 0xEF);
const QColor kRed(0xFF, 0x45, 0x3A);
const QColor kInk(0x2C, 0x2C, 0x2E);
const QColor kPaper(0xFC, 0xFC, 0xFC);
const QColor kBadge(0xFF, 0x95, 0x00);

} // namespace

QPointF tangent(double t) { return unit(point(t + 0.00001) - point(t - 0.00001)); }

QPainterPath bubblePath(int steps) {
    // Where the outline meets the tail on the bottom edge: x = 560.
    double low = 0, high = kPi / 2;
    for (int i = 0; i < 60; ++i) {
        const double m = (low + high) / 2;
        if (point(m).x() > 560)
            low = m;
        else
            high = m;
    }
    const double t0 = (low + high) / 2;
    const double end = 2 * kPi + 0.12;
    QPainterPath path(point(t0));
    for (int i = 1; i <= steps; ++i)
        path.lineTo(point(t0 + i * (end - t0) / steps));
    const QPointF tip(830, 872);
    const QPointF b = tip - 14 * kIn;
    const QPointF d = tip + 14 * kOut;
    const QPointF start = point(0.12);
    path.cubicTo(start + 160 * tangent(0.12), b - 130 * kIn, b);
    path.cubicTo(b + (tip - b) * 2.0 / 3, d + (tip - d) * 2.0 / 3, d);
    path.cubicTo(d + 80 * kOut, point(t0) - 220 * tangent(t0), point(t0));
    path.closeSubpath();
    return path;
}

QPainterPath tPath() {
    struct Corner {
        QPointF at;
        double radius;
    };
    static const Corner corners[] = {
        {{352, 322}, 18}, {{352, 420}, 18}, {{459, 420}, 14}, {{459, 622}, 18},
        {{565, 622}, 18}, {{565, 420}, 14}, {{672, 420}, 18}, {{672, 322}, 18},
    };
    constexpr int n = 8;
    auto toward = [](QPointF from, QPointF to, double distance) { return from + unit(to - from) * distance; };
    auto in = [&](int k) { return toward(corners[k].at, corners[(k + n - 1) % n].at, corners[k].radius); };
    auto out = [&](int k) { return toward(corners[k].at, corners[(k + 1) % n].at, corners[k].radius); };
    QPainterPath path(out(0));
    for (int step = 1; step <= n; ++step) {
        const int k = step % n;
        const QPointF v = corners[k].at;
        path.lineTo(in(k));
        path.cubicTo(in(k) + (v - in(k)) * 2.0 / 3, out(k) + (v - out(k)) * 2.0 / 3, out(k));
    }
    path.closeSubpath();
    return path;
}

QImage image(bool enabled, bool red, bool badge, int pixels) {
    QImage out(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(pixels / 18.0, pixels / 18.0);

    const QTransform toIcon = designToIcon();
    const QPainterPath bubble = toIcon.map(bubblePath());
    const QPainterPath letter = toIcon.map(tPath());
    const QColor ink = red ? kRed : kInk;

    p.save();
    if (badge) {
        // A clear ring keeps the dot apart from the bubble.
        QPainterPath keep;
        keep.addRect(QRectF(0, 0, 18, 18));
        QPainterPath ring;
        ring.addEllipse(QPointF(15.8, 2.2), 3, 3);
        p.setClipPath(keep.subtracted(ring));
    }
    if (enabled) {
        p.fillPath(bubble, red ? kRed : kAccent);
        p.fillPath(letter, kPaper);
    } else {
        p.fillPath(bubble, kPaper);
        p.save();
        p.setClipPath(bubble, Qt::IntersectClip);
        p.strokePath(bubble, QPen(ink, 3.0)); // only the inner 1.5 stays
        p.restore();
        p.fillPath(letter, ink);
    }
    p.restore();
    if (badge) {
        QPainterPath dot;
        dot.addEllipse(QPointF(15.8, 2.2), 2.1, 2.1);
        p.fillPath(dot, kBadge);
    }
    return out;
}

QIcon icon(bool enabled, bool red, bool badge) {
    QIcon out;
    for (int pixels : {16, 18, 22, 24, 32, 36, 48, 64})
        out.addPixmap(QPixmap::fromImage(image(enabled, red, badge, pixels)));
    return out;
}

} // namespace MenuBarIcon
