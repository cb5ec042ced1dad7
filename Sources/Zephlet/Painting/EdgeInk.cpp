/*
 * Picks a stroke style that stays visible on light and dark backgrounds, and draws it. choose()
 * compares the accent's luminance with four sample backgrounds and keeps the worst contrast.
 * stroke() then draws one accent line, or the same line twice under opposite clips.
 */
#include "Zephlet/Painting/EdgeInk.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace {

double linear(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }

double ratio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

} // namespace

double EdgeInk::luminance(const QColor& color) {
    // 0.2 contrasts with all four samples by more than 3, so a colour without an sRGB form leads
    // to the accent style.
    if (!color.isValid()) return 0.2;
    const QColor rgb = color.toRgb();
    if (!rgb.isValid()) return 0.2;
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
}

EdgeInk EdgeInk::choose(const QColor& accentColor) {
    const double l = luminance(accentColor);
    double least = std::numeric_limits<double>::infinity();
    for (const QColor background : {QColor(0xFF, 0xFF, 0xFF), QColor(0xEC, 0xEC, 0xEC), QColor(0x2B, 0x2B, 0x2B),
                                    QColor(0, 0, 0)})
        least = std::min(least, ratio(l, luminance(background)));
    // The two greys decide: luminances from about 0.173 to 0.246 pass. Black fails with a ratio of
    // 1 against black.
    return least >= 3 ? accent : twoTone;
}

void EdgeInk::stroke(QPainter& painter, const QPainterPath& path, double lineWidth, double alpha,
                     const QColor& accentColor) const {
    auto pen = [&](QColor color) {
        // The two alphas multiply: 0.5 on a half-transparent colour gives 0.25.
        color.setAlphaF(float(std::clamp(alpha, 0.0, 1.0) * color.alphaF()));
        QPen p(color, lineWidth);
        p.setJoinStyle(Qt::RoundJoin);
        return p;
    };
    if (m_kind == accent) {
        painter.save();
        painter.setPen(pen(accentColor));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
        painter.restore();
        return;
    }
    // Black inside: only the inner half of the line survives the clip.
    painter.save();
    painter.setClipPath(path, Qt::IntersectClip);
    painter.setPen(pen(Qt::black));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    // The inner clip must go before the white pass, or the two clips would leave nothing to draw.
    painter.restore();
    // White outside: everything but the path, by the even-odd rule.
    painter.save();
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    // Half the line lies outside the path, so a margin of a full line width holds it.
    outside.addRect(path.boundingRect().adjusted(-lineWidth, -lineWidth, lineWidth, lineWidth));
    outside.addPath(path);
    painter.setClipPath(outside, Qt::IntersectClip);
    painter.setPen(pen(Qt::white));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}
