#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>

#include <optional>

#include "Zephlet/Reading/ResizeCarry.h"

// Whether the pixels under a segment are still the same in a newer frame.
// Pure; any thread.
namespace PipelineSame {

// The pixels of a rectangle in points: scaled, rounded out to whole pixels
// and clipped to the image; nothing when under 2 pixels wide or high.
std::optional<QRect> pixelRect(const QRectF& rect, const QImage& image, double scale);

// The gray sampling (every `every`-th pixel) of an image's pixels under a
// rectangle in points, or nothing when it cannot be cut.
std::optional<ResizeCarry::Gray> grayAt(const QImage& image, const QRectF& rect, double scale, int every);

// Two samplings of the same place compared: the contrast of the first sets
// how much a pixel may differ (a repaint, a cursor of a few levels) before
// it counts.
struct Comparison {
    // Equal sizes with at least one sample.
    bool comparable = false;
    bool same = false;
    double mean = 0;
    int big = 0;
};
Comparison compare(const ResizeCarry::Gray& old, const ResizeCarry::Gray& now);

} // namespace PipelineSame
