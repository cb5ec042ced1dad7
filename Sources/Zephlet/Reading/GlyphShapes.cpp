/*
 * Turns the grey pixels under one word into a corrected spelling of it, in steps that hand plain
 * values on and keep no state. Columns holding ink are grouped into runs, the runs are matched to
 * the characters by how many each should show, and the width to height ratio of a matched run
 * names its shape. The spelling changes only where a shape contradicts the character. Matching and
 * shape naming both walk the runs by the expected counts, so they need the same word and the same
 * counts.
 */
#include "Zephlet/Reading/GlyphShapes.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/Text.h"

namespace ReadingGlyphs {

namespace {

bool isOneOf(const QString& c, const QString& set) { return c.size() == 1 && set.contains(c.at(0)); }

bool isConfusable(const QString& c) { return isOneOf(c, QStringLiteral("0O1lI'")); }

// Needs at least one value. For an even count it takes the higher of the two middle values: 3, 5,
// 7, 9 gives 7. The vector comes by value, so sorting leaves the caller's order alone.
int upperMedian(std::vector<int> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Flag and plain bar of a run from its ink rows (top first): each row's
// width and last ink column.
void measure(Run& run, const std::vector<int>& widths, const std::vector<int>& rights) {
    // Rows without ink are not in the lists, so k can be smaller than the run's height. Under 5
    // rows both marks stay false, and a thin stroke then gets no shape.
    const int k = int(widths.size());
    if (k < 5) return;
    // The run is judged in three zones. With 20 ink rows the top is rows 0 to 5, the middle 7 to
    // 13 and the bottom 15 to 19.
    const int middleFrom = 35 * k / 100;
    const int middleTo = 65 * k / 100;
    std::vector<int> middle(widths.begin() + middleFrom, widths.begin() + middleTo + 1);
    const double m = upperMedian(middle);
    int topWidth = 0, topRight = 0, bottomWidth = 0, middleRight = 0;
    for (int i = 0; i < 3 * k / 10; ++i) {
        topWidth = std::max(topWidth, widths[std::size_t(i)]);
        topRight = std::max(topRight, rights[std::size_t(i)]);
    }
    for (int i = k - k / 4; i < k; ++i)
        bottomWidth = std::max(bottomWidth, widths[std::size_t(i)]);
    for (int i = middleFrom; i <= middleTo; ++i)
        middleRight = std::max(middleRight, rights[std::size_t(i)]);
    const int widest = *std::max_element(widths.begin(), widths.end());
    // One row must span the run's columns, give or take one. A slanted stroke fills more columns
    // than any of its rows is wide, so it is neither a flag nor a plain bar.
    const bool full = widest + 1 >= run.x1 - run.x0;
    // With a stem 3 wide, the top must reach 6 and the bottom may be at most 4, which rules out a
    // foot. The top may pass the stem's right side by one column at most, so the flag has to stick
    // out to the left.
    run.flag = topWidth >= 2 * m && bottomWidth <= 1.5 * m && middleRight + 1 >= topRight && full;
    run.plain = topWidth <= 1.6 * m && bottomWidth <= 1.6 * m && full;
}

} // namespace

std::optional<GrayRows> grayRows(const QImage& image, int y0, int y1) {
    if (y1 <= y0 || image.width() <= 0) return std::nullopt;
    // The pixel reader clips the band to the image. The size test below refuses a clipped band, so
    // row y of the result is always image row y0 + y.
    const auto bytes = ReadingOCR::rgbaBytes(image, QRectF(0, y0, image.width(), y1 - y0));
    if (!bytes || bytes->width() != image.width() || bytes->height() != y1 - y0) return std::nullopt;
    GrayRows out;
    out.width = bytes->width();
    out.rows = bytes->height();
    out.pixels.resize(std::size_t(out.width) * std::size_t(out.rows));
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.width; ++x)
            out.pixels[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] =
                std::uint8_t(ReadingOCR::integerLuma(bytes->pixel(x, y)));
    return out;
}

QList<Run> glyphRuns(const std::vector<std::uint8_t>& pixels, int width, int x0, int x1, int y0, int y1) {
    if (x1 - x0 < 2 || y1 - y0 < 2 || x0 < 0 || y0 < 0 || x1 > width) return {};
    if (pixels.size() < std::size_t(width) * std::size_t(y1)) return {};
    const auto at = [&](int x, int y) { return int(pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)]); };

    // The background: the upper median of the box's edge pixels.
    std::vector<int> edge;
    // Corner pixels count twice, which hardly moves a median. Ink touching the box's edge does no
    // harm while it covers less than half of these samples.
    for (int x = x0; x < x1; ++x) {
        edge.push_back(at(x, y0));
        edge.push_back(at(x, y1 - 1));
    }
    for (int y = y0; y < y1; ++y) {
        edge.push_back(at(x0, y));
        edge.push_back(at(x1 - 1, y));
    }
    const int background = upperMedian(edge);
    int contrast = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            contrast = std::max(contrast, std::abs(at(x, y) - background));
    // Distances from the background are absolute, so dark on light and light on dark work alike.
    // With background 250 and darkest pixel 50 the contrast is 200, and only pixels below 150 are
    // ink; a paler blurred rim is left out.
    if (contrast < 40) return {};
    const auto ink = [&](int x, int y) { return 2 * std::abs(at(x, y) - background) > contrast; };

    QList<Run> runs;
    int x = x0;
    while (x < x1) {
        const auto columnInk = [&](int c) {
            for (int y = y0; y < y1; ++y)
                if (ink(c, y)) return true;
            return false;
        };
        if (!columnInk(x)) {
            ++x;
            continue;
        }
        Run run;
        run.x0 = x;
        // A run ends at the first column without ink, so glyphs that touch come out as one run and
        // the count no longer matches the word.
        while (x < x1 && columnInk(x))
            ++x;
        run.x1 = x;
        std::vector<int> widths, rights;
        int top = -1;
        // A row's width goes from its first to its last ink pixel, holes included, so a row
        // through the middle of an "O" measures its full outer width. Empty rows inside the run,
        // as under the dot of an "i", add to the height but not to the lists.
        for (int y = y0; y < y1; ++y) {
            int first = -1, last = -1;
            for (int c = run.x0; c < run.x1; ++c)
                if (ink(c, y)) {
                    if (first < 0) first = c;
                    last = c;
                }
            if (first < 0) continue;
            if (top < 0) top = y;
            run.bottom = y;
            widths.push_back(last - first + 1);
            rights.push_back(last);
        }
        run.height = run.bottom - top + 1;
        measure(run, widths, rights);
        runs.append(run);
    }
    return runs;
}

bool fits(const QList<Run>& runs, const QString& word, const QList<int>& expected) {
    int total = 0;
    for (const int e : expected)
        total += e;
    // The counts must add up exactly, which also keeps the index into the runs in range below.
    if (total == 0 || runs.size() != total) return false;
    const QStringList c = Text::characters(word);
    if (c.size() != expected.size()) return false;
    int tallest = 0;
    for (const Run& r : runs)
        tallest = std::max(tallest, r.height);
    if (tallest <= 0) return false;
    qsizetype next = 0;
    for (qsizetype i = 0; i < c.size(); ++i) {
        for (int k = 0; k < expected[i]; ++k) {
            // Heights are compared with the tallest run of this window. A hyphen 4 rows high
            // beside a 20 row letter is 0.2 and passes, but a word of nothing but low marks fails,
            // since its tallest run measures 1. Marks not named below have no height limit.
            const double relative = double(runs[next++].height) / tallest;
            if (isOneOf(c[i], QStringLiteral("-.,_")) && relative >= 0.45) return false;
            if ((c[i] == u"\"" || c[i] == u"“" || c[i] == u"”") && relative >= 0.65) return false;
            if (Text::isAsciiLetterOrDigit(c[i]) && relative < 0.6) return false;
        }
    }
    return true;
}

std::optional<QList<Run>> alignedRuns(const QList<Run>& runs, const QString& word, const QList<int>& expected,
                                      bool trimLeft, bool trimRight) {
    int total = 0;
    for (const int e : expected)
        total += e;
    const qsizetype extra = runs.size() - total;
    if (extra < 0) return std::nullopt;
    // Start positions to try. With 7 runs for 5 expected, trimming on the right alone tries 0, on
    // the left alone 2, on both sides 0, 1 and 2; with no trimming nothing is tried. It must be a
    // set: with no extra run, position 0 can be added twice, and trying it twice would look like
    // two readings.
    std::set<qsizetype> skips;
    if (extra == 0 || trimRight) skips.insert(0);
    if (trimLeft && trimRight)
        for (qsizetype o = 1; o <= extra; ++o)
            skips.insert(o);
    if (trimLeft && !trimRight) skips.insert(extra);
    std::optional<QList<Run>> found;
    for (const qsizetype o : skips) {
        const QList<Run> window = runs.mid(o, total);
        if (!fits(window, word, expected)) continue;
        if (found) return std::nullopt; // two readings of the ink: trust neither
        found = window;
    }
    return found;
}

QList<std::optional<Shape>> shapes(const QList<Run>& aligned, const QString& word, const QList<int>& expected,
                                   double lineHeight) {
    const QStringList c = Text::characters(word);
    QList<std::optional<Shape>> out;
    int tallest = 0;
    for (const Run& r : aligned)
        tallest = std::max(tallest, r.height);
    bool letter = false;
    int digits = 0;
    for (const QString& ch : c) {
        letter = letter || Text::isAsciiLetter(ch);
        digits += Text::isAsciiDigit(ch) ? 1 : 0;
    }
    qsizetype next = 0;
    for (qsizetype i = 0; i < c.size(); ++i) {
        const qsizetype first = next;
        // Moves on even for characters that get no shape; otherwise later characters would be
        // measured on the wrong runs.
        next += i < expected.size() ? expected[i] : 0;
        if (!isConfusable(c[i]) || first >= aligned.size() || i >= expected.size() || expected[i] != 1) {
            out.append(std::nullopt);
            continue;
        }
        const Run& r = aligned[first];
        const int w = r.x1 - r.x0;
        // Small or low ink is not judged. For a line height of 30 a run needs 12 rows, and beside
        // a 20 row glyph it needs 16, so an ordinary apostrophe next to letters stays as it is.
        if (r.height < 10 || r.height < 0.8 * tallest || r.height < 0.4 * lineHeight || w < 1) {
            out.append(std::nullopt);
            continue;
        }
        // At 20 rows high, a width of 4 is a bar, 8 a one, 13 a zero and 18 round, the first two
        // only with their mark set. Ratios in the gaps between the bands, such as 0.28, give no
        // shape.
        const double ratio = double(w) / r.height;
        std::optional<Shape> shape;
        if (ratio <= 0.24) {
            if (r.plain) shape = Shape::bar;
        } else if (ratio >= 0.31 && ratio <= 0.55) {
            if (r.flag) shape = Shape::one;
        } else if (ratio >= 0.58 && ratio <= 0.77) {
            shape = Shape::zero;
        } else if (ratio >= 0.79 && ratio <= 1.05) {
            // A slightly wide "0" alone is still a digit; among letters, or
            // in a number of two digits or more, it is an O.
            if (c[i] != u"0" || ratio >= 0.85 || letter || digits >= 2) shape = Shape::round;
        }
        out.append(shape);
    }
    return out;
}

QString corrected(const QString& word, const QList<std::optional<Shape>>& shapes) {
    QStringList c = Text::characters(word);
    if (shapes.size() != c.size()) return word;
    int alnum = 0;
    bool digit = false;
    bool lowercase = false;
    // The tallies describe the word as recognised and are not updated below, so one correction
    // cannot trigger another.
    for (const QString& ch : c) {
        alnum += Text::isAsciiLetterOrDigit(ch) ? 1 : 0;
        digit = digit || Text::isAsciiDigit(ch);
        lowercase = lowercase || (Text::isAsciiLetter(ch) && Text::isLowercase(ch));
    }
    for (qsizetype i = 0; i < c.size(); ++i) {
        if (!shapes[i]) continue;
        switch (*shapes[i]) {
        case Shape::bar:
            // "1ook" becomes "look", while "(1)", with no other letter or digit, becomes "(I)".
            if (c[i] == u"1") c[i] = alnum == 1 ? QStringLiteral("I") : QStringLiteral("l");
            else if (c[i] == u"'" && alnum == 0) c[i] = QStringLiteral("I");
            break;
        case Shape::one:
            if (c[i] == u"l" || c[i] == u"I") c[i] = QStringLiteral("1");
            break;
        case Shape::zero:
            // "1O" becomes "10", a lone "O" becomes "0" and "vO" becomes "v0". "Open" and "OK"
            // keep their letter: neither has a digit, and the "O" comes first.
            if (c[i] == u"O" && (digit || alnum == 1 || (i > 0 && lowercase))) c[i] = QStringLiteral("0");
            break;
        case Shape::round:
            if (c[i] == u"0") c[i] = QStringLiteral("O");
            break;
        }
    }
    return c.join(QString());
}

} // namespace ReadingGlyphs
