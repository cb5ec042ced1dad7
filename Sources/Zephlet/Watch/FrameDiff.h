#pragma once

#include <QList>
#include <QRectF>
#include <QSize>

#include <optional>
#include <vector>

#include "Zephlet/Watch/BgraView.h"

// The coarse change test of captured window pictures: a grid of mean luma
// per picture, compared with the previous one, the changed cells merged
// into a few rectangles. Pure; any thread. Rectangles are window points
// (pixels divided by the scale), origin top left, y down.
namespace FrameDiff {

// Grid columns c0 up to c1 and rows r0 up to r1 (ends excluded).
struct GridBox {
    int c0 = 0;
    int c1 = 0;
    int r0 = 0;
    int r1 = 0;
    bool operator==(const GridBox&) const = default;
};

// Mean luma of `cols` x `rows` cells, row-major from the top, each cell
// sampled every `step` pixels on rows staggered by half a step. Nothing for
// a step or count below 1 or a view without pixels.
std::optional<std::vector<float>> lumaGrid(const BgraView& pixels, int cols, int rows, int step);

// The changed cells between two grids as rectangles in points: the whole
// picture without a comparable previous grid, nothing when no cell moved by
// `threshold` or more, one bounding rectangle for more than 48 boxes.
QList<QRectF> changedRects(const std::vector<float>* previous, const std::vector<float>& current, int pixelWidth,
                           int pixelHeight, double scale, int cols, int rows, float threshold);

// Runs of changed cells stacked into boxes: a run with the same columns as
// a box open in the row above extends it. Sorted by top row, then column.
QList<GridBox> mergedBoxes(const std::vector<bool>& changed, int cols, int rows);

} // namespace FrameDiff

// The grid of the previous sample and the pixel size it came from.
struct FrameDiffState {
    std::optional<std::vector<float>> previous;
    std::optional<QSize> size;

    // Whether `grid` differs (by 2 luma levels somewhere) from the stored
    // one, or there is none of that pixel size. Changes nothing.
    bool peek(const std::vector<float>& grid, int pixelWidth, int pixelHeight) const;
};
