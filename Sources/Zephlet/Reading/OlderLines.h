#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSet>

#include <functional>
#include <optional>

#include "Zephlet/Reading/LineCropReading.h"
#include "Zephlet/Reading/LineResults.h"

// The older way of reading a band's lines closely: after one whole-page
// recognition, every line to read again is cropped and read on its own at
// each scale, all crops of a round at once on the crop pool. Kept beside
// the stacked reader as its switchable alternative. Synchronous on the
// reading thread, which waits for each round; nothing is kept between
// calls.
namespace ReadingOCR {

// One run over a band.
struct OCRRun {
    // Whole-page lines after the row merge, before the cut to the most
    // lines handled.
    int wholeLines = 0;
    int wholeSegments = 0;
    // How many lines the row merge made of more than one observation.
    int mergedRows = 0;
    // The whole-page recognition and the merge, milliseconds.
    double wholeMs = 0;
    // Lines to read again that were taken from the whole page instead.
    int trustedLines = 0;
    // One per line, top first, at most the most lines handled.
    QList<OCRLineResult> results;
    // Every crop reading's time, milliseconds: the first round's in job
    // order, then the third round's.
    QList<double> passMs;
    bool operator==(const OCRRun&) const = default;
};

// Reads one line crop: the line reader by default; tests hand their own.
using CropReader = std::function<std::pair<QString, CropRaw>(const QImage& image, const QRectF& line, double factor,
                                                             const CropReadingOptions& options)>;

struct OCRRunOptions {
    // One pass per scale.
    QList<double> scales;
    // At most this many lines are handled.
    int maxLines = 200;
    // Join whole-page observations standing on one row first.
    bool mergeSegments = true;
    // Full-width crops; side time stamps stripped; crop records kept.
    bool fullWidth = true;
    // The "1" read for "I" and blanks around "@" repaired in every pass.
    bool tidy = true;
    // Contrast-stretch every crop (text on a dark page).
    bool stretch = false;
    // With exactly three scales, the third is read only for lines whose
    // first two passes disagree.
    bool twoAgreeSkipsThird = false;
    // Given the lines' pixel rectangles, the lines to read again; absent:
    // all.
    std::function<QSet<int>(const QList<QRectF>& lines)> rereadOnly;
    CropReader readCrop;
};

// Reads the band `image` (already inverted when dark). A failed whole-page
// recognition gives an empty run.
OCRRun runOCR(const QImage& image, const OCRRunOptions& options);

// The read lines folded into paragraphs.
struct OlderFold {
    // Lists of indices into the results.
    QList<QList<int>> groups;
    double referenceWidth = 0;
    std::optional<double> supportedWidth;
    // The lines' rectangles, pixels of the image, evened out; a result
    // without a box stands as the zero rectangle.
    QList<QRectF> rects;
};
OlderFold foldGroups(const QList<OCRLineResult>& results, const QImage& image, std::optional<double> knownWidest);

} // namespace ReadingOCR
