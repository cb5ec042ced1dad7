#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

#include "Zephlet/Scene/WatchedWindow.h"
#include "Zephlet/Watch/MessageArea.h"

// The watched part of a window: the pane under a click, a dragged region
// in window points, and the selection again after a resize. Pure; any
// thread. Window points, origin top left, y down, unless said otherwise.
namespace PickRegion {

// The pane holding the point: only in the widest of two or more columns,
// without its short header and footer bands; nothing for a point outside
// it or a pane as wide as 90 % of the window.
std::optional<QRectF> pane(const QPointF& point, const MessageArea::Columns& columns, const QSizeF& windowSize);

// A rectangle dragged on the screen (global points, origin bottom left, y
// up) clipped to the window's frame (same space), in window points; nothing
// when it or what is left inside the window is under 8 x 8 points.
std::optional<QRectF> freeRegion(const QRectF& dragged, const QRectF& windowFrame);

// The selection to keep after the window was resized to `windowSize`.
WatchSelection resized(const WatchSelection& selection, const std::optional<MessageArea::Columns>& columns,
                       const QSizeF& windowSize);

} // namespace PickRegion
