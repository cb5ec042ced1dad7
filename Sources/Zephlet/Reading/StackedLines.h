#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>

#include <functional>
#include <optional>

#include "Zephlet/Reading/InkPieces.h"
#include "Zephlet/Reading/LineFinishing.h"
#include "Zephlet/Reading/LineResults.h"
#include "Zephlet/Reading/WholeLine.h"

// Reading chosen lines of a band again, closely: every line is cut out at
// up to three scales, all crops of a language group are recognised in a few
// stacked calls, each crop's observations become the line's text for that
// pass, and the passes are compared; on high-density screens two scales
// are read first and a third only where they disagree. Lines whose
// whole-page text is only a time stamp or holds no letter can be trusted as
// they are. Synchronous on the reading thread; nothing is kept between
// calls.
namespace ReadingOCR {

// A closed range (normalised x for side limits, pixel rows for row limits).
using Limits = ReadingLayout::XRange;

struct StackedLines {
    // One result for every requested line, by its index in the lines.
    QHash<int, OCRLineResult> results;
    // How many requested lines were taken from the whole page unread.
    int trusted = 0;
};

// Whether a whole-page line is as good as read again: the engine read it
// at its settled confidence or more (`settledAt`, none: never), and it
// holds no code whose pixels a reading again would keep.
bool settledAsRead(const ReadingText::WholeLine& line, std::optional<float> settledAt);
// Whether a line settled as read is unsure: it is worth translating and
// the engine's confidence in it is within kSureMargin of the settled one,
// or it runs words together (`settledAt`, none: never).
bool unsureAsRead(const ReadingText::WholeLine& line, std::optional<float> settledAt);

// Reads the lines at `indices` of `lines` (whole-page observations of
// `image`) again. `backingScale` picks the scales; `stretch` grey-stretches
// the crops (text on a dark page); `trustStamps` takes time-stamp and
// letterless lines, and those `settledAsRead` by the engine, as read; `sideGapLines` is the gap, in line heights,
// from which a line on the same row counts as another column. `cancelled`
// is asked before every stacked call; nothing comes back once it says yes.
// `calls` receives the time of every stacked call, milliseconds.
std::optional<StackedLines> recognizeLines(const QImage& image, const QList<ReadingText::WholeLine>& lines,
                                           const QList<int>& indices, double backingScale, bool stretch,
                                           bool trustStamps, double sideGapLines,
                                           const std::function<bool()>& cancelled, QList<double>& calls);

// For every line, the normalised x range its crop may span: up to 0.4 line
// heights before a line beside it (reaching into the rows its crop takes)
// that stands at least `sideGapLines` line heights apart and holds a
// letter or number.
QList<Limits> sideLimits(const QList<ReadingText::WholeLine>& lines, const QSize& imageSize, double sideGapLines);

// For every line, the pixel rows (from the top) its crop may span: half
// way into the lines above and below it that share its columns.
QList<Limits> rowLimits(const QList<ReadingText::WholeLine>& lines, int imageHeight);

// Where a line's ink starts, pixels: its ink followed leftwards up to 12
// line heights (not past `limits`, normalised x) across gaps of half a line
// height.
double inkLeftEdge(const QImage& image, const QRectF& box, const std::optional<Limits>& limits);

// The line rectangle in pixels (origin top left) of a normalised box.
QRectF linePixels(const QRectF& box, const QSize& imageSize);

} // namespace ReadingOCR
