#pragma once

#include <optional>
#include <utility>
#include <vector>

#include "Zephlet/Watch/BgraView.h"

// One value per pixel row and vertical strip: the row's mean luma inside
// the strip. Values row by row, strip c of row r at r x cols + c.
struct RowProfile {
    int rows = 0;
    int cols = 0;
    std::vector<float> values;
    bool operator==(const RowProfile&) const = default;

    // Eight strips, every second pixel of every row. Nothing for a view
    // narrower than 8 pixels or without pixels.
    static std::optional<RowProfile> of(const BgraView& pixels);
};

// Whether the content moved vertically between two row profiles, by how
// many rows, in which strips, and which rows the move leaves unexplained.
// Pure; any thread.
namespace ShiftEstimate {

// Half-open ranges of rows.
using Runs = std::vector<std::pair<int, int>>;

struct Result {
    // The content now at row y stood at row y + dy before: positive when it
    // moved up; never 0.
    int dy = 0;
    // Rows of the current profile in which the move was confirmed.
    int top = 0;
    int bottom = 0;
    // Rows the move does not explain, increasing.
    Runs residual;
    // The strips that took part in the move.
    int firstColumn = 0;
    int lastColumn = 0;
    bool operator==(const Result&) const = default;
};

std::optional<Result> estimate(const RowProfile& previous, const RowProfile& current);

// Stretches of set flags; a stretch starting at most `joinGap` after the
// last range's end extends it.
Runs runs(const std::vector<bool>& flags, int joinGap);

} // namespace ShiftEstimate
