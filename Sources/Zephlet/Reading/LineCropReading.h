#pragma once

#include <QImage>
#include <QRectF>
#include <QString>

#include <optional>
#include <utility>

#include "Platform/TextRecognitionEngine.h"
#include "Zephlet/Reading/LineResults.h"

// Reading one line of a band again on its own: a crop around the line,
// stretched, padded with its edge colour and scaled, one recognition, the
// observations that belong to the line joined into its text, and a record
// of everything the crop showed. The older per-line reader calls it for
// every line and scale, from several threads at once; every call makes its
// own images and request and shares nothing. Synchronous.
namespace ReadingOCR {

struct CropReadingOptions {
    // A crop across the whole width of the image (it catches the line's
    // ends that the whole-page box cut short) instead of the line's own
    // columns with side margins.
    bool fullWidth = true;
    // Side margins of a tight crop, in line heights; the right one is the
    // left one when not given.
    double sidePadLines = 0.5;
    std::optional<double> tailPadLines;
    // Join the kept texts with the segment joiner rather than blanks (and
    // drop pieces under wider ones, for a tight crop).
    bool smartJoin = false;
    // Contrast-stretch the crop first (text on a dark page).
    bool stretch = false;
};

// The tight re-read of a full-width reading: the kept span with wide
// margins, joined smartly.
CropReadingOptions tightOptions(bool stretch);

// Reads line `line` (normalised to `image`, origin bottom left, as the
// whole page gave it) of `image` (already inverted when dark) at scale
// `factor`. The text is empty when nothing of the line was read; the
// record tells what was seen. A full-width reading makes at most one tight
// re-read of its own: it takes the tight text when that reads on further
// along the line, or when the crop showed nothing on the line's rows at
// all; it puts back a full stop the recogniser dropped when the ink shows
// one.
std::pair<QString, CropRaw> recognizeCropDetailed(const QImage& image, const QRectF& line, double factor,
                                                  const CropReadingOptions& options);
// The same with a given recogniser (the platform's by default).
std::pair<QString, CropRaw> recognizeCropDetailed(const QImage& image, const QRectF& line, double factor,
                                                  const CropReadingOptions& options,
                                                  Platform::TextRecognitionEngine& engine);

} // namespace ReadingOCR
