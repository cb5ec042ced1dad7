#pragma once

#include <QImage>
#include <QList>
#include <QRectF>
#include <QSizeF>

#include <functional>
#include <optional>

#include "Platform/TextRecognitionEngine.h"
#include "Zephlet/Reading/WholeLine.h"
#include "Zephlet/Text/Text.h"

// The first and cheapest look at a band: one recognition over the whole
// image. Synchronous and stateless; runs on the reading thread.
namespace ReadingOCR {

// Every observation of one recognition over the image (automatic
// languages, language correction, two candidates), in reading order
// (`ReadingText::readingOrder`: rows from the top, each in its direction). With `splitGapLines`
// an observation is cut where its ink shows a blank stretch of at least
// that many line heights. A failed recognition gives what it found, often
// nothing.
QList<ReadingText::WholeLine> recognizeWhole(const QImage& image, std::optional<double> splitGapLines = std::nullopt);

// The box of the characters of a UTF-16 range of a line's text,
// normalised like the line's box; nothing when the recogniser cannot tell.
using WordBox = std::function<std::optional<QRectF>(const Text::Range& word)>;

// One observation cut at its ink gaps of at least `gapLines` line heights:
// every word goes to the nearest piece of ink (ties to the left one), and
// each piece that got words becomes a line of its own with its words' text,
// the piece's horizontal extent and the observation's vertical extent, no
// second text and the same confidence. Unchanged when the ink shows fewer
// than two pieces, the text has no word or all words fall into one piece.
QList<ReadingText::WholeLine> split(const ReadingText::WholeLine& line, double gapLines, const QImage& image,
                                    const WordBox& wordBox);

// Whether a reading runs two words together: a blank between two letters
// of one of its words (CJK and digit pairs left out) of at least a fifth of
// the line height `lineHeight` (pixels), three quarters of its narrowest
// word break and twice its usual blank between letters; without a word
// break, a quarter of the line height. Blanks are measured between the
// glyphs' boxes in an image of `imageSize` pixels.
bool wordsRunTogether(const Platform::RecognizedText& reading, const QSizeF& imageSize, double lineHeight);

// The words of a text, in order, as UTF-16 ranges: white space separates
// words; every CJK letter is a word of its own, taking in the punctuation
// right after it.
QList<Text::Range> wordRanges(const QString& text);

} // namespace ReadingOCR
