#pragma once

#include <QImage>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// The pixel side of the glyph check: the ink runs of a word's columns, how
// they line up with its characters, the shape each confusable glyph has,
// and the word as those shapes spell it. Pure; any thread.
namespace ReadingGlyphs {

// One glyph run: a maximal band of columns that hold ink.
struct Run {
    // First column and one past the last, image pixels.
    int x0 = 0;
    int x1 = 0;
    // Rows from the top ink row to the bottom ink row, both included.
    int height = 0;
    // The bottom ink row, counted from the top row of the grey rows.
    int bottom = 0;
    // A flag at the top, like the digit 1's.
    bool flag = false;
    // A plain vertical bar.
    bool plain = false;
    bool operator==(const Run&) const = default;
};

// The shape a confusable glyph measured to have.
enum class Shape {
    // A thin plain stroke.
    bar,
    // A thin stroke with a flag.
    one,
    // A narrow oval.
    zero,
    // A round oval.
    round,
};

// Grey rows of an image, one byte per pixel, top row first.
struct GrayRows {
    std::vector<std::uint8_t> pixels;
    int width = 0;
    int rows = 0;
};

// The rows y0 up to y1 of the image as grey bytes ((77 R + 150 G + 29 B)
// >> 8), as wide as the image; nothing when no row is left.
std::optional<GrayRows> grayRows(const QImage& image, int y0, int y1);

// The glyph runs over columns x0 up to x1 and rows y0 up to y1 of grey
// bytes `width` wide; none without contrast (below 40 grey levels).
QList<Run> glyphRuns(const std::vector<std::uint8_t>& pixels, int width, int x0, int x1, int y0, int y1);

// Whether the runs, taken by the characters in order by their expected
// counts, have the heights the characters need: short marks low, letters
// and digits tall.
bool fits(const QList<Run>& runs, const QString& word, const QList<int>& expected);

// The one window of consecutive runs that fits the word; extra runs may be
// skipped on the side of a CJK neighbour (whose ink may join the word's
// columns). Nothing when no window or more than one fits.
std::optional<QList<Run>> alignedRuns(const QList<Run>& runs, const QString& word, const QList<int>& expected,
                                      bool trimLeft, bool trimRight);

// The shape of each character from its aligned runs (nothing where it
// cannot be told or the character is not confusable).
QList<std::optional<Shape>> shapes(const QList<Run>& aligned, const QString& word, const QList<int>& expected,
                                   double lineHeight);

// The word as the shapes spell it (same length): a bar "1" is "I" or "l",
// a flagged "l" or "I" is "1", a narrow "O" among digits is "0", a round
// "0" is "O".
QString corrected(const QString& word, const QList<std::optional<Shape>>& shapes);

} // namespace ReadingGlyphs
