#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <utility>

// Where the watch badge sits by the watched window: beside its top-right
// corner, else above it, else inside that corner. Global points, origin
// bottom left, y up. Pure.
namespace BadgePlacement {

// The badge's origin for a window `frame` within `bounds` (the visible
// area of the window's screen), a badge of `size` that can grow as wide as
// `widest` (its longest text: the badge does not jump sides as its text
// changes).
QPointF origin(const QRectF& frame, const QRectF& bounds, const QSizeF& size, double widest);

// The visible area of the first screen whose frame meets the window, else
// of the main screen (`fallback`), else the window itself.
QRectF bounds(const QRectF& frame, const QList<std::pair<QRectF, QRectF>>& screens,
              const std::optional<QRectF>& fallback);

constexpr double kGap = 6;
constexpr double kInset = 12;

} // namespace BadgePlacement
