#pragma once

#include <QRectF>

#include <optional>

// Small caret rules of the bar's surroundings, without windows.
namespace CaretRules {

// The frame of the caret marker for an application's caret rectangle
// (program coordinates): 2 points wide, its left edge one point left of
// the caret rounded to a whole point (halves away from zero), as tall as
// the caret. None when there is no caret to mark: no rectangle, one wider
// than 4 points (a selection), or one of height 0 or 200 and more.
std::optional<QRectF> markerFrame(const std::optional<QRectF>& caret);

// Where a caret stands in a multi-line text: on its first line and on its
// last, judged against the caret rectangles at the text's start and end
// (the middles closer than half the smaller height, at least 1 point).
struct Lines {
    bool first = false;
    bool last = false;
    bool operator==(const Lines&) const = default;
};
Lines lines(const QRectF& caret, const QRectF& start, const QRectF& end);

} // namespace CaretRules
