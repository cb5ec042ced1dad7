/*
 * Runs the recogniser once over an image and turns its observations into lines in reading order.
 * `recognizeWhole` first marks a line whose glyph boxes suggest that two words were joined, and
 * then, if a gap is given, hands it to `split`. That function finds the separate stretches of ink,
 * assigns the words from `wordRanges` to them and copies the mark to each new line, which is why
 * the marking comes first. Line boxes are normalised with y up, while ink is measured in pixels
 * with y down, so conversions happen on the way.
 */
#include "Zephlet/Reading/WholePage.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Platform/Platform.h"
#include "Zephlet/Reading/InkPieces.h"
#include "Zephlet/Reading/ReadingText.h"
#include "Zephlet/Text/CharacterClass.h"

namespace ReadingOCR {

namespace {

using ReadingText::WholeLine;

using Text::isLetter;
using Text::isLetterOrNumber;
using Text::isWhiteSpace;

// The widest blank between two letters of one word in a reading, over the
// reading's line height; and the narrowest blank at one of its word breaks
// (none without breaks). Blanks are measured between the glyphs' boxes;
// CJK, digit pairs (numbers stand on equal widths) and anything but
// letters and digits are left out.
struct Blanks {
    double widestInside = 0;
    std::optional<double> narrowestBreak;
    double usualInside = 0; // the median blank between letters of a word
};

// Walks the pairs of neighbouring glyphs. The text between their UTF-16 ranges decides what a pair
// says: nothing between means one word, white space alone means a word break, and a pair with
// anything else between is ignored.
Blanks blanks(const Platform::RecognizedText& reading, const QSizeF& imageSize, double lineHeight) {
    Blanks out;
    // Blanks are divided by the line height. The zeros returned here make `wordsRunTogether`
    // answer false.
    if (lineHeight <= 0) return out;
    std::vector<double> inside;
    const auto character = [&](qsizetype g) {
        return reading.text.mid(reading.glyphs[g].start, reading.glyphs[g].length);
    };
    const auto wordy = [&](const QString& c) { return !c.isEmpty() && isLetterOrNumber(c) && !Text::isCJK(c); };
    const auto digit = [](const QString& c) { return c.size() == 1 && c[0].isDigit(); };
    for (qsizetype g = 0; g + 1 < reading.glyphs.size(); ++g) {
        const auto& a = reading.glyphs[g];
        const auto& b = reading.glyphs[g + 1];
        const QString left = character(g);
        const QString right = character(g + 1);
        if (!wordy(left) || !wordy(right)) continue;
        const QRectF ra = Platform::RecognitionBox::toPixels(a.box, imageSize);
        const QRectF rb = Platform::RecognitionBox::toPixels(b.box, imageSize);
        // Negative where the boxes overlap; `widestInside` still never drops below its initial 0.
        const double blank = (rb.left() - ra.right()) / lineHeight;
        const QString between = reading.text.mid(a.start + a.length, b.start - a.start - a.length);
        if (between.isEmpty()) {
            // A pair of digits can't set the widest blank, but it does count towards the usual one
            // below.
            if (!(digit(left) && digit(right))) out.widestInside = std::max(out.widestInside, blank);
            inside.push_back(blank);
        } else if (between.trimmed().isEmpty()) {
            out.narrowestBreak = out.narrowestBreak ? std::min(*out.narrowestBreak, blank) : blank;
        }
    }
    if (!inside.empty()) {
        // Only the middle element has to be in place, so a full sort isn't needed. With an even
        // count this is the upper of the two middle values.
        std::nth_element(inside.begin(), inside.begin() + std::ptrdiff_t(inside.size() / 2), inside.end());
        out.usualInside = inside[inside.size() / 2];
    }
    return out;
}

} // namespace

bool wordsRunTogether(const Platform::RecognizedText& reading, const QSizeF& imageSize, double lineHeight) {
    // Measured on the reading benchmark's scenes and screens (Tesseract's
    // boxes come in steps of about a thirteenth of the line): these marked
    // 18 of the 39 misread lines taken as read, and 7 of the 486 read right.
    const Blanks b = blanks(reading, imageSize, lineHeight);
    // The floor of 0.02 matters when letters touch and the usual blank is about zero: the widest
    // blank must then still reach 0.04.
    if (b.widestInside < 2 * std::max(b.usualInside, 0.02)) return false;
    if (!b.narrowestBreak) return b.widestInside >= 0.25;
    return b.widestInside >= 0.2 && b.widestInside >= 0.75 * *b.narrowestBreak;
}

// Goes through the text once with at most one word open. "Hi 你好，ok" gives "Hi", "你", "好，" and
// "ok".
QList<Text::Range> wordRanges(const QString& text) {
    QList<Text::Range> words;
    const QList<Text::Range> characters = Text::characterRanges(text);
    std::optional<qsizetype> open; // where the open word starts
    const auto close = [&](qsizetype end) {
        if (open) words.append({*open, end - *open});
        open.reset();
    };
    for (qsizetype i = 0; i < characters.size(); ++i) {
        const Text::Range c = characters[i];
        const QString character = Text::substring(text, c);
        if (isWhiteSpace(character)) {
            close(c.location);
            continue;
        }
        // CJK punctuation is not a letter, so when no CJK letter before it has taken it in, it
        // opens or continues an ordinary word.
        if (Text::isCJK(character) && isLetter(character)) {
            close(c.location);
            qsizetype end = c.end();
            // Trailing punctuation (a full-width comma or stop) stays with it.
            while (i + 1 < characters.size()) {
                const QString next = Text::substring(text, characters[i + 1]);
                if (isWhiteSpace(next) || isLetterOrNumber(next)) break;
                // Advancing `i` here consumes the mark, so the outer loop doesn't see it again and
                // start a word with it.
                end = characters[++i].end();
            }
            words.append({c.location, end - c.location});
            continue;
        }
        if (!open) open = c.location;
    }
    // A word that reaches the end of the text has no blank after it to close it.
    close(text.size());
    return words;
}

QList<WholeLine> split(const WholeLine& line, double gapLines, const QImage& image, const WordBox& wordBox) {
    const double W = image.width();
    const double H = image.height();
    // Turns the box into pixels with y down: the top edge is 1 minus the box's upper y. With H =
    // 100, y = 0.7 and height 0.1, the top lies at pixel 20.
    const QRectF pixels(line.box.x() * W, (1.0 - (line.box.y() + line.box.height())) * H, line.box.width() * W,
                        line.box.height() * H);
    // The gap is given in line heights, and the height of this box serves as the line height.
    const auto pieces = ReadingLayout::inkPieces(image, pixels, gapLines * pixels.height());
    if (!pieces) return {line};
    const QList<Text::Range> words = wordRanges(line.first);
    if (words.isEmpty()) return {line};

    // Character positions, for the estimate when the recogniser has no box.
    const QList<Text::Range> characters = Text::characterRanges(line.first);
    // Converts a UTF-16 offset into a character index by binary search; the end of the text gives
    // the number of characters.
    const auto position = [&](qsizetype utf16) {
        return qsizetype(std::lower_bound(characters.begin(), characters.end(), utf16,
                                          [](const Text::Range& c, qsizetype at) { return c.location < at; }) -
                         characters.begin());
    };
    const double count = std::max<double>(double(characters.size()), 1.0);

    // The piece every word goes to.
    QList<qsizetype> owner;
    for (const Text::Range& word : words) {
        double centre = 0;
        // An empty `wordBox` function is allowed and leads to the estimate, as does a box without
        // width.
        const std::optional<QRectF> box = wordBox ? wordBox(word) : std::nullopt;
        if (box && box->width() > 0) {
            centre = box->center().x() * W;
        } else {
            const double start = double(position(word.location));
            const double end = double(position(word.end()));
            // Treats all characters as equally wide. In a line of 10 characters that starts at
            // pixel 40 and is 200 wide, a word covering characters 6 to 10 has its centre at 40 +
            // 200 * 8 / 10 = 200.
            centre = pixels.x() + pixels.width() * ((start + end) * 0.5 / count);
        }
        qsizetype best = 0;
        double bestDistance = std::numeric_limits<double>::infinity();
        for (qsizetype p = 0; p < pieces->size(); ++p) {
            const auto& piece = (*pieces)[p];
            // A centre inside a piece has distance 0; otherwise the nearer edge counts, so each
            // word finds an owner even when its centre falls into a gap.
            const double distance = (centre >= piece.lower && centre <= piece.upper)
                                        ? 0
                                        : std::min(std::abs(centre - piece.lower), std::abs(centre - piece.upper));
            if (distance < bestDistance) { // strictly nearer: ties stay with the left piece
                best = p;
                bestDistance = distance;
            }
        }
        owner.append(best);
    }
    // Sorted piece indexes without repeats: pieces that got no word drop out, and the new lines
    // follow the order of the pieces.
    QList<qsizetype> used = owner;
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    if (used.size() < 2) return {line};

    QList<WholeLine> out;
    for (qsizetype p : used) {
        qsizetype from = -1;
        qsizetype to = -1;
        for (qsizetype w = 0; w < words.size(); ++w) {
            if (owner[w] != p) continue;
            // The text of a piece is one slice from its first word to the end of its last, which
            // keeps the blanks between them as they were read.
            if (from < 0) from = words[w].location;
            to = words[w].end();
        }
        const auto& piece = (*pieces)[p];
        out.append(WholeLine{QRectF(piece.lower / W, line.box.y(), (piece.upper - piece.lower) / W, line.box.height()),
                             line.first.mid(from, to - from), std::nullopt, line.confidence,
                             line.wordsRunTogether});
    }
    return out;
}

QList<WholeLine> recognizeWhole(const QImage& image, std::optional<double> splitGapLines) {
    Platform::RecognitionRequest request;
    request.maxCandidates = 2;
    // A failed recognition is not reported: what it found is read anyway.
    const Platform::RecognitionResult result = Platform::textRecognition().recognize(image, request);
    QList<WholeLine> lines;
    for (const Platform::TextObservation& observation : result.observations) {
        // An observation without candidates has no text to use, and `first()` must not be called
        // on an empty list.
        if (observation.candidates.isEmpty()) continue;
        const Platform::RecognizedText& best = observation.candidates.first();
        WholeLine line{observation.box, best.text,
                       observation.candidates.size() > 1 ? std::optional(observation.candidates[1].text) : std::nullopt,
                       best.confidence};
        // The box height is a fraction of the image, while the glyph blanks are measured in
        // pixels, hence the multiplication.
        line.wordsRunTogether = wordsRunTogether(best, QSizeF(image.size()), observation.box.height() * image.height());
        if (!splitGapLines) {
            lines.append(line);
            continue;
        }
        // `best` is captured by reference, which holds because the function is used only within
        // this pass of the loop. Its text is also `line.first`, so the word ranges fit both.
        const WordBox wordBox = [&best](const Text::Range& word) { return best.boundingBox(word.location, word.length); };
        lines.append(split(line, *splitGapLines, image, wordBox));
    }
    // Sorting comes last, so that the pieces of split lines are ordered along with the whole ones.
    return ReadingText::inReadingOrder(lines);
}

} // namespace ReadingOCR
