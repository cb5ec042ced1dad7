#include "Zephlet/Watch/BadgePlacement.h"

#include <QList>

#include <algorithm>
#include <utility>

namespace BadgePlacement {

QPointF origin(const QRectF& frame, const QRectF& bounds, const QSizeF& size, double widest) {
    // QRectF's right() and bottom() are its largest x and y: in these
    // coordinates the window's right edge and its top edge.
    const double span = std::max(size.width(), widest);
    if (bounds.right() >= frame.right() + kGap + span) return {frame.right() + kGap, frame.bottom() - size.height()};
    if (bounds.bottom() >= frame.bottom() + kGap + size.height())
        return {frame.right() - size.width(), frame.bottom() + kGap};
    return {frame.right() - size.width() - kInset, frame.bottom() - size.height() - kInset};
}

QRectF bounds(const QRectF& frame, const QList<std::pair<QRectF, QRectF>>& screens,
              const std::optional<QRectF>& fallback) {
    for (const auto& [screenFrame, visible] : screens)
        if (screenFrame.intersects(frame)) return visible;
    return fallback.value_or(frame);
}

} // namespace BadgePlacement
