/*
 * Plain arithmetic on caret rectangles: one function filters and reshapes a caret, the other
 * compares vertical middles.
 */
#include "Zephlet/InputBar/CaretRules.h"

#include <algorithm>
#include <cmath>

#include "Foundation/Geometry.h"

namespace CaretRules {

std::optional<QRectF> markerFrame(const std::optional<QRectF>& caret) {
    if (!caret || caret->width() > 4 || caret->height() <= 0 || caret->height() >= 200) return std::nullopt;
    return QRectF(Geometry::rounded(caret->x() - 1), caret->y(), 2, caret->height());
}

Lines lines(const QRectF& caret, const QRectF& start, const QRectF& end) {
    auto near = [&caret](const QRectF& line) {
        // Heights of 16 and 20 allow a gap below 8; the floor of 1 keeps zero-height rectangles
        // comparable.
        return std::abs(caret.center().y() - line.center().y()) <
               std::max(0.5 * std::min(line.height(), caret.height()), 1.0);
    };
    return Lines{near(start), near(end)};
}

} // namespace CaretRules
