#pragma once

#include <QImage>
#include <QList>
#include <QRectF>

#include <functional>
#include <optional>

#include "Zephlet/Reading/LineResults.h"
#include "Zephlet/Reading/ReadingLayout.h"
#include "Zephlet/Reading/ReadingTuning.h"
#include "Zephlet/Scene/Segment.h"

// The driver of text reading: the bands of an image become paragraph
// segments with their colours and kept pixel pieces. Each band is read as
// a whole page once; the lines a change touched are read again closely, in
// chunks from the bottom up, and every chunk's paragraphs can reach the
// caller before the read ends. Synchronous on the calling thread (a
// reading thread, never the main thread); nothing is kept between calls.
namespace ReadingOCR {

struct BandRead {
    // In reading order (rows from the top, each in its direction); image
    // space, points.
    QList<Segment> segments;
    // The widest supported line width found in any band, points.
    std::optional<double> widest;
};

using PartialSegments = std::function<void(const QList<Segment>&)>;

// Reads `bands` (image pixels, top first) of `image`. `scale` is pixels per
// point (at least 1); `knownWidest` the widest line remembered for the
// window, points. `cancelled` is asked before every band and inside the
// close reading; a cancelled read answers what was finished. `partial`,
// when given, gets each chunk's segments early, on this thread (never the
// last chunk of the topmost band: that one comes with the full result).
BandRead readBands(const QImage& image, double scale, const QList<ReadingLayout::Band>& bands,
                   std::optional<double> knownWidest, const ReadingTuning& tuning,
                   const std::function<bool()>& cancelled, const PartialSegments& partial = {});

// The one band a captured image is read as: all of it, changed all over.
QList<ReadingLayout::Band> wholeImageBand(const QSize& size);

// A read line as the paragraph fold sees it: the voted text of its passes
// (near matching on), else its whole-page text, and the background around
// its rectangle (band-image pixels) in `band`.
ReadingLayout::Line layoutLine(const OCRLineResult& result, const QRectF& rect, const QImage& band);

// Whether a change touches a line (image pixels): they overlap by at least
// the smaller of half the line's width and `touchWidth`, or the change
// starts inside the line, reaches its end and is no taller than typing
// makes it.
bool touches(const QRectF& line, const QRectF& change, double touchWidth, double imageHeight);

// One band read by the older per-line path, in place of the whole-page and
// stacked reading: the band's line rectangles (band-image pixels), their
// results by index, the paragraphs as lists of indices, and the supported
// width found (pixels). The older path logs the band itself.
struct OlderBand {
    QList<QRectF> rects;
    QList<OCRLineResult> results;
    QList<QList<int>> groups;
    std::optional<double> supportedWidth;
};
struct OlderBandJob {
    // The band cut from the image, as is (not inverted).
    QImage crop;
    // The band's changed rectangles in band-image pixels.
    QList<QRectF> changed;
    double scale = 1;
    // The whole image's median luma is below 128.
    bool dark = false;
    std::optional<double> knownWidestPx;
    double touchWidth = 0;
    double imageHeight = 0;
    // The band's start on the monotonic clock, seconds.
    double startedAt = 0;
};
OlderBand readBandOlder(const OlderBandJob& job);

} // namespace ReadingOCR
