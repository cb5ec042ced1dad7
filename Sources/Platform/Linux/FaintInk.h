#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include "Platform/TextRecognitionEngine.h"

#include <cstdint>
#include <vector>

namespace Platform::Linux {

// Text drawn in a grey barely darker than its background (a hint, a time
// stamp, a placeholder in a light field) keeps so little contrast that the
// engine's thresholds take it for background and the line is lost whole.
// Such lines are found in an image already turned into contrast with its
// background (`InkContrast::prepared`: 255 background, darker the more a
// pixel differs), as rows of small glyph-like patches of faint ink, and
// given again with their ink stretched to full, alone on white, so that
// the engine can find and read them. Borders, rules and boxes are no
// glyphs and stay out. Pure; any thread.
namespace FaintInk {

struct Line {
    QRect box;    // pixels of the prepared image
    int peak = 0; // the strongest contrast of its ink, 0-128
};

struct Found {
    QList<Line> lines;
    // For each pixel, the index into `lines` of the line whose ink it is;
    // -1 elsewhere.
    std::vector<int> lineOf;
};

// The faint lines of a prepared image (one byte a pixel, rows packed),
// whose text is usually `lineHeight` rows tall (0: not known, measured
// from the faint glyphs themselves); none when the bytes are
// fewer than `size` says.
Found find(const std::vector<std::uint8_t>& prepared, QSize size, int lineHeight);

// The prepared image with only the ink of the lines `wanted` says (one
// flag per line of `found`) kept, each stretched so its strongest contrast
// is full ink; white elsewhere.
std::vector<std::uint8_t> stretched(const std::vector<std::uint8_t>& prepared, QSize size, const Found& found,
                                    const QList<bool>& wanted);

// A faint line read alone loses word breaks (its engine decides blanks
// from its own few words): between two letters or digits of one word
// (never two digits), a run of blank columns in `grey` (the image read,
// one byte a pixel, `size`) across the line's rows (`box`, pixels) as
// wide as three quarters of the narrowest break the engine did give, and
// twice as wide as the gaps inside its words, is a break too. `line` with
// those blanks put in, its glyphs moved along; as it is when it has no
// break to compare with.
Platform::RecognizedText withWordBreaks(const Platform::RecognizedText& line, const QRectF& box,
                                        const std::vector<std::uint8_t>& grey, QSize size);

} // namespace FaintInk

} // namespace Platform::Linux
