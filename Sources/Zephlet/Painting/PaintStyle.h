#pragma once

#include <QList>

#include <functional>
#include <optional>

#include "Zephlet/Scene/Segment.h"

// A block as the paint layout lays it out (painting defines it).
struct PaintBlock;

// Passed with every paint.
struct PaintStyle {
    // One font size for all blocks of the window, points; absent: the paint
    // layout chooses sizes itself.
    std::optional<double> fontSize;
    // A test the paint layout applies to each laid-out block with the
    // segments it covers; absent: no test.
    std::function<bool(const PaintBlock&, const QList<Segment>&)> check;
};
