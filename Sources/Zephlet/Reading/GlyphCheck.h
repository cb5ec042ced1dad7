#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

#include "Platform/TextRecognitionEngine.h"

// Text recognition confuses a few characters whose glyphs look alike (0 and
// O, 1 and l and I, an apostrophe and I), puts blanks between close glyphs
// ("- 5", "example. com") and reads an inverted exclamation mark as "i".
// The glyph check looks at the pixels under each suspect place of one
// recognised observation and corrects the text where the shapes say so.
// Pure; any thread.
namespace ReadingOCR {

// Maps a box normalised to a line crop (origin bottom left, y up) into the
// source image's pixels (origin top left, y down).
struct CropGeometry {
    // The crop's rectangle in the source image.
    double originX = 0;
    double originY = 0;
    // The blank margin added on each side of the crop image.
    double sideMargin = 0;
    // The crop's width with both margins, and its height.
    double fullWidth = 0;
    double cropHeight = 0;

    QRectF toSource(const QRectF& box) const;
    bool operator==(const CropGeometry&) const = default;
};

} // namespace ReadingOCR

namespace ReadingGlyphs {

// The checked text and, for each of its characters, the position of the
// character of the recognised text it stands for (ascending; a dropped
// blank leaves a gap).
struct Fixed {
    QString text;
    QList<qsizetype> offsets;
    bool operator==(const Fixed&) const = default;
};

// Whether the check runs: false when ZL_F3A_GLYPH is "0". Read once per
// process.
bool enabled();
// The rule itself, for the variable's value (nothing when unset).
bool enabledFrom(const std::optional<QByteArray>& variable);

// Maps a box normalised to the recognised image into the crop's
// normalised coordinates (a stack slot's mapping).
using BoxMap = std::function<QRectF(const QRectF&)>;

// The candidate's text checked against the glyphs under it. `band` is the
// crop's rectangle in source pixels (the rows looked at), `lineHeight` the
// line's height in source pixels; boxes of the candidate go through
// `toCrop` (when given), then `geometry`, into `image`'s pixels. Anything
// that cannot be measured stays as recognised.
Fixed fixed(const Platform::RecognizedText& candidate, const ReadingOCR::CropGeometry& geometry, const QRectF& band,
            double lineHeight, const QImage& image, const BoxMap& toCrop = {}, bool enabled = ReadingGlyphs::enabled());

} // namespace ReadingGlyphs
