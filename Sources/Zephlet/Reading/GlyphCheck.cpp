#include "Zephlet/Reading/GlyphCheck.h"

#include <QStringList>
#include <QtGlobal>

#include <algorithm>
#include <cmath>

#include "Foundation/Geometry.h"
#include "Zephlet/Reading/GlyphShapes.h"
#include "Zephlet/Reading/GlyphWords.h"
#include "Zephlet/Reading/ReadingText.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/Text.h"

namespace ReadingOCR {

QRectF CropGeometry::toSource(const QRectF& box) const {
    const QRectF r = Geometry::standardized(box);
    return QRectF(originX - sideMargin + r.x() * fullWidth, originY + (1.0 - (r.y() + r.height())) * cropHeight,
                  r.width() * fullWidth, r.height() * cropHeight);
}

} // namespace ReadingOCR

namespace ReadingGlyphs {

namespace {

// Where the glyph check is at: the candidate's characters, their UTF-16
// ranges, and what is needed to find their columns in the image.
struct Work {
    const Platform::RecognizedText& candidate;
    const ReadingOCR::CropGeometry& geometry;
    const BoxMap& toCrop;
    const GrayRows& rows;
    QList<Text::Range> ranges;
    QStringList chars;
    int pad = 0;

    // The columns [first, limit) under the characters [from, to).
    std::optional<std::pair<int, int>> span(qsizetype from, qsizetype to) const {
        if (from >= to || to > ranges.size()) return std::nullopt;
        const qsizetype start = ranges[from].location;
        const auto box = candidate.boundingBox(start, ranges[to - 1].end() - start);
        if (!box) return std::nullopt;
        const QRectF crop = toCrop ? toCrop(*box) : *box;
        const QRectF source = geometry.toSource(crop);
        if (!std::isfinite(source.left()) || !std::isfinite(source.right())) return std::nullopt;
        const int first = int(std::max(0.0, std::floor(source.left())));
        const int limit = int(std::min(double(rows.width), std::ceil(source.right())));
        if (first >= limit) return std::nullopt;
        return std::pair(first, limit);
    }

    // The runs over [first - pad, limit + pad), all rows.
    QList<Run> runs(int first, int limit) const {
        return glyphRuns(rows.pixels, rows.width, std::max(0, first - pad), std::min(rows.width, limit + pad), 0,
                         rows.rows);
    }

    // The word's runs lined up with its characters.
    std::optional<QList<Run>> aligned(qsizetype from, qsizetype to, const QList<int>& expected) const {
        const auto columns = span(from, to);
        if (!columns) return std::nullopt;
        QList<Run> inside;
        for (const Run& r : runs(columns->first, columns->second))
            if (r.x1 > columns->first && r.x0 < columns->second) inside.append(r);
        const bool trimLeft = from > 0 && Text::isCJK(chars[from - 1]);
        const bool trimRight = to < chars.size() && Text::isCJK(chars[to]);
        return alignedRuns(inside, chars.mid(from, to - from).join(QString()), expected, trimLeft, trimRight);
    }
};

// A UTF-16 range of the text as character positions [from, to).
std::pair<qsizetype, qsizetype> characterSpan(const QList<Text::Range>& ranges, const Text::Range& r) {
    qsizetype from = 0;
    while (from < ranges.size() && ranges[from].location < r.location)
        ++from;
    qsizetype to = from;
    while (to < ranges.size() && ranges[to].location < r.end())
        ++to;
    return {from, to};
}

Fixed unchanged(const QString& text) {
    Fixed out{text, {}};
    const qsizetype n = Text::characterCount(text);
    for (qsizetype i = 0; i < n; ++i)
        out.offsets.append(i);
    return out;
}

} // namespace

bool enabledFrom(const std::optional<QByteArray>& variable) { return !(variable && *variable == "0"); }

bool enabled() {
    // Function-local statics are initialised once, thread-safely.
    static const bool value = enabledFrom(qEnvironmentVariableIsSet("ZL_F3A_GLYPH")
                                              ? std::optional(qgetenv("ZL_F3A_GLYPH"))
                                              : std::nullopt);
    return value;
}

Fixed fixed(const Platform::RecognizedText& candidate, const ReadingOCR::CropGeometry& geometry, const QRectF& band,
            double lineHeight, const QImage& image, const BoxMap& toCrop, bool enabled) {
    const QString& s = candidate.text;
    if (!enabled) return unchanged(s);

    const QList<Text::Range> ranges = Text::characterRanges(s);
    QList<std::pair<qsizetype, qsizetype>> checked;
    for (const Text::Range& word : wordRanges(s))
        if (worthChecking(Text::substring(s, word))) checked.append(characterSpan(ranges, word));
    QList<std::pair<qsizetype, qsizetype>> marks;
    for (const Text::Range& word : invertedExclamationWords(s))
        marks.append(characterSpan(ranges, word));
    const QList<qsizetype> blanks = suspiciousSpaces(s);
    if (checked.isEmpty() && marks.isEmpty() && blanks.isEmpty()) return unchanged(s);

    const QRectF b = Geometry::standardized(band);
    if (!std::isfinite(b.top()) || !std::isfinite(b.bottom()) || !std::isfinite(lineHeight)) return unchanged(s);
    const int y0 = int(std::max(0.0, std::floor(b.top())));
    const int y1 = int(std::min(double(image.height()), std::ceil(b.bottom())));
    if (y1 - y0 < 4) return unchanged(s);
    const auto rows = grayRows(image, y0, y1);
    if (!rows) return unchanged(s);

    Work work{candidate, geometry, toCrop, *rows, ranges, {}, int(std::ceil(0.2 * lineHeight))};
    for (const Text::Range& r : ranges)
        work.chars.append(Text::substring(s, r));
    QStringList out = work.chars;

    for (const auto& [from, to] : checked) {
        const QString word = work.chars.mid(from, to - from).join(QString());
        const auto expected = expectedRuns(word);
        if (!expected) continue;
        const auto aligned = work.aligned(from, to, *expected);
        if (!aligned) continue;
        const QStringList fixedWord =
            Text::characters(corrected(word, shapes(*aligned, word, *expected, lineHeight)));
        for (qsizetype i = 0; i < fixedWord.size() && from + i < to; ++i)
            out[from + i] = fixedWord[i];
    }

    for (const auto& [from, to] : marks) {
        const auto aligned = work.aligned(from, to, QList<int>(to - from, 1));
        if (!aligned || aligned->size() < 3) continue;
        QList<double> bottoms;
        for (qsizetype i = 1; i < aligned->size(); ++i)
            if (!QStringLiteral("gjpqy").contains(work.chars[from + i])) bottoms.append((*aligned)[i].bottom);
        const auto baseline = ReadingText::median(bottoms);
        if (!baseline) continue;
        // An "¡" reaches below the line the letters stand on.
        if (aligned->first().bottom - *baseline >= std::max(2.0, 0.1 * lineHeight)) out[from] = QStringLiteral("¡");
    }

    QList<bool> dropped(out.size(), false);
    for (const qsizetype k : blanks) {
        qsizetype leftFrom = k;
        while (leftFrom > 0 && !Text::isWhiteSpace(work.chars[leftFrom - 1]))
            --leftFrom;
        qsizetype rightTo = k + 1;
        while (rightTo < work.chars.size() && !Text::isWhiteSpace(work.chars[rightTo]))
            ++rightTo;
        const auto left = work.span(leftFrom, k);
        const auto right = work.span(k + 1, rightTo);
        if (!left || !right) continue;
        const QList<Run> runs = work.runs(left->first, right->second);
        const int mid = (left->second + right->first) / 2;
        std::optional<Run> before, after;
        for (const Run& r : runs) {
            const int centre = (r.x0 + r.x1) / 2;
            if (centre < mid) before = r;
            else if (!after) after = r;
        }
        if (!before || !after) continue;
        if (after->x0 - before->x1 < 0.15 * lineHeight) dropped[k] = true;
    }

    Fixed result;
    for (qsizetype i = 0; i < out.size(); ++i) {
        if (dropped[i]) continue;
        result.text += out[i];
        result.offsets.append(i);
    }
    return result;
}

} // namespace ReadingGlyphs
