#include "Zephlet/Watch/CaretBlink.h"

#include <algorithm>
#include <cstdlib>

namespace CaretBlink {

bool worthChecking(const QList<QRectF>& rects, const QSizeF& cell) {
    if (rects.size() > 3) return false;
    for (const QRectF& r : rects) {
        const QRectF n = r.normalized();
        if (n.width() > 2 * cell.width() + 0.5 || n.height() > 4 * cell.height() + 0.5) return false;
    }
    return true;
}

Ink ink(const ResizeCarry::Gray& old, const ResizeCarry::Gray& now, double pointsPerCell, const QPointF& origin) {
    if (old.width != now.width || old.height != now.height) return {Ink::Kind::otherInk, {}};
    const std::size_t count = std::size_t(std::max(0, old.width)) * std::size_t(std::max(0, old.height));
    // A gray that does not hold its own size is no comparison at all.
    if (old.pixels.size() < count || now.pixels.size() < count) return {Ink::Kind::otherInk, {}};
    int minX = old.width, maxX = -1, minY = old.height, maxY = -1;
    for (int y = 0; y < old.height; ++y) {
        const std::size_t base = std::size_t(y) * old.width;
        for (int x = 0; x < old.width; ++x) {
            if (std::abs(int(old.pixels[base + x]) - int(now.pixels[base + x])) < 3) continue;
            minX = std::min(minX, x);
            maxX = std::max(maxX, x);
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
        }
    }
    if (maxX < 0) return {Ink::Kind::noInk, {}};
    const QRectF spot(origin.x() + pointsPerCell * minX, origin.y() + pointsPerCell * minY,
                      (maxX - minX + 1) * pointsPerCell, (maxY - minY + 1) * pointsPerCell);
    if (spot.width() <= 4 && spot.height() <= 72) return {Ink::Kind::caretSpot, spot};
    return {Ink::Kind::otherInk, {}};
}

} // namespace CaretBlink
