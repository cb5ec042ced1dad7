/*
 * Works out which rectangle of a window to watch, from a click, a drag or an earlier selection. A
 * click is matched to a column, whose bands are then trimmed from both ends and joined. After a
 * resize, a pane is looked up again at its old centre, falling back to the old rectangle clipped
 * to the window, then to the whole window.
 */
#include "Zephlet/Watch/PickRegion.h"

#include <algorithm>

#include "Foundation/Geometry.h"

namespace PickRegion {

std::optional<QRectF> pane(const QPointF& point, const MessageArea::Columns& columns, const QSizeF& windowSize) {
    if (columns.size() < 2) return std::nullopt;
    int chosen = -1;
    for (int i = 0; i < columns.size() && chosen < 0; ++i)
        for (const QRectF& b : columns[i])
            if (b.left() <= point.x() && point.x() < b.right()) {
                chosen = i;
                break;
            }
    if (chosen < 0) return std::nullopt;
    double widest = 0;
    for (const auto& c : columns)
        if (!c.isEmpty()) widest = std::max(widest, c.first().width());
    const QList<QRectF>& own = columns[chosen];
    if (own.first().width() < widest) return std::nullopt;

    double tallest = 0;
    for (const QRectF& b : own)
        tallest = std::max(tallest, b.height());
    const double limit = 0.15 * windowSize.height();
    QList<QRectF> bands = own;
    bool headerDropped = false;
    bool footerDropped = false;
    // In a window 1000 high the limit is 150: a first band of 60 goes, one of 150 stays. One band
    // is always left, so first() and last() stay valid.
    while (bands.size() >= 2 && bands.first().height() < limit) {
        bands.removeFirst();
        headerDropped = true;
    }
    if (bands.first().height() >= limit) {
        while (bands.size() >= 2 && bands.last().height() < limit) {
            bands.removeLast();
            footerDropped = true;
        }
        // Reached with tall bands at both ends and nothing trimmed above: if the tallest band is
        // 600, a first band under 420 still goes.
        if (bands.last().height() >= limit && bands.size() >= 2 && !headerDropped &&
            bands.first().height() < 0.7 * tallest)
            bands.removeFirst();
    }
    if (bands.size() >= 2 && !footerDropped && bands.last().height() < 0.7 * tallest) bands.removeLast();
    QRectF area = bands.first();
    for (const QRectF& b : bands)
        area = Geometry::united(area, b);
    if (area.top() <= point.y() && point.y() < area.bottom() && area.width() < 0.9 * windowSize.width())
        return area;
    return std::nullopt;
}

std::optional<QRectF> freeRegion(const QRectF& dragged, const QRectF& windowFrame) {
    const QRectF d = dragged.normalized();
    const QRectF f = windowFrame.normalized();
    if (d.width() < 8 || d.height() < 8) return std::nullopt;
    const auto clip = Geometry::intersection(d, f);
    if (!clip || clip->isEmpty() || clip->width() < 8 || clip->height() < 8) return std::nullopt;
    // The screen's y grows upwards, so bottom(), the larger y, is the upper edge: a frame spanning
    // 100 to 700 and a clip spanning 300 to 600 give a top of 700 - 600 = 100.
    return QRectF(clip->left() - f.left(), f.bottom() - clip->bottom(), clip->width(), clip->height());
}

WatchSelection resized(const WatchSelection& selection, const std::optional<MessageArea::Columns>& columns,
                       const QSizeF& windowSize) {
    const QRectF bounds(0, 0, windowSize.width(), windowSize.height());
    const auto rect = selection.rect();
    if (selection.kind() == WatchSelection::Kind::window || !rect) return WatchSelection::window();
    const auto clipped = Geometry::intersection(*rect, bounds);
    if (selection.kind() == WatchSelection::Kind::pane) {
        if (columns) {
            // The old centre may lie beyond a shrunken window, so it is pulled one point inside;
            // pane() excludes right and bottom edges.
            const QPointF centre(std::min(windowSize.width() - 1, rect->center().x()),
                                 std::min(windowSize.height() - 1, rect->center().y()));
            if (const auto found = pane(centre, *columns, windowSize)) return WatchSelection::pane(*found);
        }
        if (clipped && !clipped->isEmpty()) return WatchSelection::pane(*clipped);
        return WatchSelection::window();
    }
    if (clipped && !clipped->isEmpty() && clipped->width() >= 8 && clipped->height() >= 8)
        return WatchSelection::free(*clipped);
    return WatchSelection::window();
}

} // namespace PickRegion
