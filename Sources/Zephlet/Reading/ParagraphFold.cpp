/*
 * Links each line to the nearest fitting line above it and gathers the links into paragraphs,
 * using geometry first, then colour and letter size, and the text last. The links live in a parent
 * table where each line starts as its own root, and an upper line that has been given a follower
 * is closed to others, so groups are chains and do not branch. Two further helpers stand apart
 * from the folding: one measures from the pixels how much room a bubble or box leaves a line, the
 * other puts broken pieces of text together again.
 */
#include "Zephlet/Reading/ParagraphFold.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Reading/InkMeasures.h"
#include "Zephlet/Reading/ReadingSwitches.h"
#include "Zephlet/Reading/ReadingText.h"
#include "Zephlet/Reading/TextRepair.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/Text.h"
#include "Zephlet/Text/TextRecognizer.h"

namespace ReadingLayout {

namespace {

// Follows the parents to the root and shortens the path on the way. With 3 -> 2 -> 1 -> 0, a call
// for 3 points 3 at 1, moves to 1 and ends at 0.
int root(QList<int>& parent, int k) {
    while (parent[k] != k) {
        parent[k] = parent[parent[k]];
        k = parent[k];
    }
    return k;
}

// Whether a is above b: a smaller top edge, or the same and further left.
bool above(const QRectF& a, const QRectF& b) {
    if (a.top() != b.top()) return a.top() < b.top();
    return a.left() < b.left();
}

// The first pixel of a row, scanning from `start` by `step`, whose colour
// is clearly not the background: a container's edge.
std::optional<int> edge(const ReadingOCR::RgbaBytes& row, int start, int step, const PixelRules::Color& background) {
    // A start outside the row ends the scan at once, without reading a pixel.
    for (int x = start; x >= 0 && x < row.width(); x += step)
        if (PixelRules::colorDistance(row.pixel(x, 0), background) >= 49) return x;
    return std::nullopt;
}

} // namespace

QList<QList<int>> foldGroups(const QList<Line>& lines, double referenceWidth, std::optional<double> minEmRatio,
                             const WrapWidth& wrapWidth, const GapColor& gapColor) {
    const int n = int(lines.size());
    QList<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Lines with the same top and left edge keep their input order, so the grouping is repeatable.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return above(lines[a].rect, lines[b].rect); });
    QList<int> parent(n);
    std::iota(parent.begin(), parent.end(), 0);
    QList<bool> taken(n, false);

    for (int pos = 1; pos < n; ++pos) {
        const int d = order[pos];
        const Line& lower = lines[d];
        // A time stamp belongs to no message above it.
        if (ReadingText::isChatTimeStamp(lower.text)) continue;
        const QRectF& dr = lower.rect;
        int partner = -1;
        double bestGap = std::numeric_limits<double>::infinity();
        for (int k = 0; k < pos; ++k) {
            const int f = order[k];
            if (taken[f]) continue;
            const QRectF& fr = lines[f].rect;
            // Sorting by top edge does not prove that one line is below the other; the centre has
            // to be lower too.
            if (!(dr.center().y() > fr.center().y())) continue;
            const double gap = dr.top() - fr.bottom();
            if (!(fr.height() > 0) || !(dr.height() > 0)) continue;
            // Heights of 10 and 20 pixels may still pair, 10 and 21 may not, since 10 is less than
            // 10.5.
            if (std::min(fr.height(), dr.height()) < 0.5 * std::max(fr.height(), dr.height())) continue;
            const double avg = (fr.height() + dr.height()) / 2;
            if (gap < -0.3 * avg || gap > 0.6 * avg) continue;
            // One matching edge is enough, so both left-aligned and right-aligned text can fold.
            // At an average height of 20 an edge matches within 16 pixels.
            if (std::abs(dr.left() - fr.left()) > 0.8 * avg && std::abs(dr.right() - fr.right()) > 0.8 * avg)
                continue;
            // The pixel measures only for a pair that could win.
            if (!(gap < bestGap)) continue;
            if (gapColor) {
                if (const auto g = gapColor(fr, dr)) {
                    // A gap coloured unlike either line's background separates the two. An unknown
                    // colour rules nothing out.
                    if (lines[f].background && PixelRules::colorDistance(*lines[f].background, *g) >= 25) continue;
                    if (lower.background && PixelRules::colorDistance(*lower.background, *g) >= 25) continue;
                }
            }
            if (minEmRatio) {
                const auto emF = emSize(lines[f].text, fr.width());
                const auto emD = emSize(lower.text, dr.width());
                if (emF && emD) {
                    const double larger = std::max(*emF, *emD);
                    if (larger > 0 && std::min(*emF, *emD) / larger < *minEmRatio) continue;
                }
            }
            // The gap had to be strictly smaller, so of two equally near lines the one earlier in
            // the order stays.
            partner = f;
            bestGap = gap;
        }
        if (partner < 0) continue;
        std::optional<double> width = wrapWidth ? wrapWidth(lines[partner]) : std::nullopt;
        // Only the nearest partner is tested for a wrap; if it fails, no farther line is tried.
        // The partner stays free, so a later line may still continue it.
        if (!isSoftWrap(lines[partner], lower, width.value_or(referenceWidth))) continue;
        taken[partner] = true;
        // The lower line hangs under the upper line's root, so a whole chain shares one root.
        parent[root(parent, d)] = root(parent, partner);
    }

    QList<QList<int>> groups;
    QList<int> groupOfRoot(n, -1);
    for (const int k : order) {
        const int r = root(parent, k);
        if (groupOfRoot[r] < 0) {
            groupOfRoot[r] = int(groups.size());
            groups.append(QList<int>());
        }
        groups[groupOfRoot[r]].append(k);
    }
    // Walking in order opens each group at its first line: already sorted.
    return groups;
}

bool isSoftWrap(const Line& upper, const Line& lower, double wrapWidth) {
    if (ReadingText::endsSentence(upper.text)) return false;
    const QString trimmed = ReadingText::trimmingBlanks(lower.text);
    if (ReadingText::endsWithURL(upper.text)) {
        // An address runs on only into a line that is one word itself.
        for (const QString& c : Text::characters(trimmed))
            if (Text::isWhiteSpace(c)) return false;
    }
    const qsizetype count = Text::characterCount(trimmed);
    // Blank text counts as one character, which avoids a division by zero.
    const double charWidth = lower.rect.width() / double(count < 2 ? 1 : count);
    const int word = std::max(ReadingText::firstWordLength(lower.text), 1);
    // A lower line of 11 characters over 110 pixels has 10 per character. With a first word of 5
    // it needs (5 + 3) * 10 = 80, so an upper line of 330 against a wrap width of 400, with 70
    // left, wraps.
    return (word + 3) * charWidth > wrapWidth - upper.rect.width();
}

std::optional<double> containerWidth(const Line& line, const QImage& image) {
    if (!line.background) return std::nullopt;
    const QRectF& r = line.rect;
    const double h = r.height();
    const double w = r.width();
    if (!(h > 0) || !(w > 0)) return std::nullopt;
    const qsizetype n = std::max<qsizetype>(Text::characterCount(ReadingText::trimmingBlanks(line.text)), 1);
    const double charWidth = w / double(n);
    const double margin = 0.15 * h;

    QList<double> rights;
    QList<double> lefts;
    for (const double f : {0.3, 0.5, 0.7}) {
        const double at = r.top() + f * h;
        // Converting a value that is not finite to an integer is undefined, so it is refused
        // first.
        if (!std::isfinite(at)) return std::nullopt;
        const long long y = static_cast<long long>(at); // truncated toward zero
        if (y < 0 || y >= image.height()) continue;
        const auto row = ReadingOCR::rgbaBytes(image, QRectF(0, double(y), image.width(), 1));
        if (!row || row->width() != image.width()) return std::nullopt;
        // The scan starts a little outside the line, 3 pixels for a height of 20, so that ink at
        // the line's end is not taken for the container's edge.
        const double rightStart = std::ceil(r.right() + margin);
        if (rightStart >= image.width()) return std::nullopt;
        const auto right = edge(*row, int(std::max(rightStart, 0.0)), 1, *line.background);
        if (!right) return std::nullopt;
        const double leftStart = std::floor(r.left() - margin);
        if (leftStart < 0) return std::nullopt;
        const auto left = edge(*row, int(std::min(leftStart, double(image.width() - 1))), -1, *line.background);
        if (!left) return std::nullopt;
        rights.append(*right);
        // One past the left edge pixel is the first pixel inside, while the right value is the
        // edge pixel itself; their difference is the inner width.
        lefts.append(*left + 1);
    }
    if (rights.isEmpty()) return std::nullopt;
    std::sort(rights.begin(), rights.end());
    std::sort(lefts.begin(), lefts.end());
    // The middle value keeps one odd row from deciding. With only two rows it is the larger of
    // them.
    const double right = rights[rights.size() / 2];
    const double left = lefts[lefts.size() / 2];
    const double inset = r.left() - left;
    if (inset < 0 || inset > 3 * h) return std::nullopt;
    // Inner edges at 100 and 400 and a line starting at 112 give an inset of 12 and a width of 400
    // - 12 - 112 = 276.
    const double width = right - inset - r.left();
    if (width - w < 1.5 * charWidth) return std::nullopt;
    return width;
}

QString joinLines(const QStringList& pieces) {
    QString text;
    for (const QString& piece : pieces) {
        if (piece.isEmpty()) continue;
        if (text.isEmpty()) {
            text = piece;
            continue;
        }
        // Steps back by whole characters, since one may take more than one QChar.
        const qsizetype last = Text::characterStart(text, text.size() - 1);
        const qsizetype before = last > 0 ? Text::characterStart(text, last - 1) : -1;
        const QString end = text.mid(last);
        // "well-" and "known" become "well-known", but in "yes -" the dash follows a blank, so the
        // pieces take the ordinary join.
        const bool brokenWord = before >= 0 && (end == u"-" || end == u"/") &&
                                Text::isLetterOrNumber(text.mid(before, last - before)) &&
                                Text::isAsciiLetterOrDigit(Text::prefixCharacters(piece, 1));
        text = brokenWord ? text + piece : TextRecognizer::join({text, piece});
    }
    return text;
}

} // namespace ReadingLayout
