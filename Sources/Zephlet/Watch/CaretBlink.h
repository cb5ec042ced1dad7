#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include "Zephlet/Reading/ResizeCarry.h"

// Whether a change between two pictures is only a blinking text caret.
// Pure; any thread. Rectangles are window points, origin top left, y down.
namespace CaretBlink {

// What changed between two gray pictures.
struct Ink {
    enum class Kind { caretSpot, noInk, otherInk };
    Kind kind = Kind::noInk;
    // The spot of a caretSpot: the changed pixels' bounds, in points.
    QRectF spot;
    bool operator==(const Ink&) const = default;
};

// A pixel-exact look pays only for at most three small rectangles: none
// wider than two grid cells or taller than four (plus half a point).
bool worthChecking(const QList<QRectF>& rects, const QSizeF& cell);

// Pixels that differ by 3 or more: none (noInk), a spot at most 4 points
// wide and 72 tall (caretSpot), anything else or pictures of different
// sizes (otherInk). `origin` is where the gray pictures' top-left corner
// lies in points, `pointsPerCell` the points of one gray pixel.
Ink ink(const ResizeCarry::Gray& old, const ResizeCarry::Gray& now, double pointsPerCell, const QPointF& origin);

} // namespace CaretBlink
