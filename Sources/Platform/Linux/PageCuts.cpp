#include "Platform/Linux/PageCuts.h"

#include "Platform/Linux/InkContrast.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>

namespace Platform::Linux::PageCuts {

namespace {

// Neighbours differing by more than this are an edge, not a gradient's step.
constexpr int kEdge = 24;
// A column crossed by at most this many edges from top to bottom has no
// text across it: at most a rule or a bubble's top and bottom edge.
constexpr int kQuietColumn = 4;
// A row with at most this many changes along it has no text across it.
constexpr int kQuietRow = 8;
// Columns beyond these many are read together with a neighbour: a table's
// many narrow columns are not panes.
constexpr int kMaxColumns = 8;
// Strips of one column at most.
constexpr int kMaxStrips = 6;

} // namespace

std::optional<int> textHeight(const std::vector<std::uint8_t>& grey, QSize size) {
    if (size.width() <= 0 || size.height() <= 0 || grey.size() < std::size_t(size.width()) * size.height())
        return std::nullopt;
    // A row of a slice crosses text where its pixels change often.
    constexpr int kSlice = 320;
    constexpr int kTextChanges = 6;
    std::vector<int> runs;
    for (int left = 0; left < size.width(); left += kSlice) {
        const int right = std::min(size.width(), left + kSlice);
        if (right - left < kSlice / 2 && left > 0) break;
        int run = 0;
        for (const int changes : InkContrast::rowChanges(grey, size, kTextChanges, left, right)) {
            if (changes >= kTextChanges) {
                ++run;
                continue;
            }
            if (run >= 4) runs.push_back(run);
            run = 0;
        }
        if (run >= 4) runs.push_back(run);
    }
    if (runs.empty()) return std::nullopt;
    std::nth_element(runs.begin(), runs.begin() + std::ptrdiff_t(runs.size() / 2), runs.end());
    return runs[runs.size() / 2];
}

std::vector<int> columnChanges(const std::vector<std::uint8_t>& grey, QSize size, int cap) {
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0 || grey.size() < std::size_t(w) * std::size_t(h)) return {};
    std::vector<int> changes(std::size_t(w), 0);
    for (int y = 1; y < h; ++y) {
        const std::uint8_t* above = grey.data() + std::size_t(y - 1) * w;
        const std::uint8_t* row = above + w;
        for (int x = 0; x < w; ++x)
            if (changes[std::size_t(x)] < cap && std::abs(int(row[x]) - int(above[x])) > kEdge) ++changes[std::size_t(x)];
    }
    return changes;
}

QList<std::pair<int, int>> columns(const std::vector<std::uint8_t>& grey, QSize size, int gutter) {
    const int w = size.width();
    const std::vector<int> changes = columnChanges(grey, size, kQuietColumn + 1);
    if (changes.size() != std::size_t(w)) return {};
    // From the first column holding anything to the last, cut at every
    // run of quiet columns (blank, or crossed by a few edges) a gutter wide.
    int first = 0;
    int last = w;
    while (first < last && changes[std::size_t(first)] == 0) ++first;
    while (last > first && changes[std::size_t(last - 1)] == 0) --last;
    if (first >= last) return {};
    struct Span {
        int left, right; // [left, right)
    };
    QList<Span> split;
    int start = first;
    int run = 0;
    for (int x = first; x < last; ++x) {
        if (changes[std::size_t(x)] <= kQuietColumn) {
            ++run;
            continue;
        }
        if (run >= gutter && x - run > start) {
            split.append({start, x - run});
            start = x;
        }
        run = 0;
    }
    split.append({start, last});
    // Too many columns: keep the widest gutters.
    while (split.size() > kMaxColumns) {
        qsizetype narrowest = 1;
        for (qsizetype k = 2; k < split.size(); ++k)
            if (split[k].left - split[k - 1].right < split[narrowest].left - split[narrowest - 1].right) narrowest = k;
        split[narrowest - 1].right = split[narrowest].right;
        split.removeAt(narrowest);
    }
    QList<std::pair<int, int>> out;
    for (qsizetype k = 0; k < split.size(); ++k) {
        const int before = k == 0 ? split[k].left : (split[k].left - split[k - 1].right) / 2;
        const int after = k + 1 == split.size() ? w - split[k].right : (split[k + 1].left - split[k].right + 1) / 2;
        const int left = split[k].left - std::min(before, gutter / 2);
        const int right = split[k].right + std::min(after, gutter / 2);
        out.append({std::max(0, left), std::min(w, right)});
    }
    return out;
}

QList<int> stripCuts(const std::vector<int>& rowChanges, int top, int count, int quiet) {
    const int h = int(rowChanges.size());
    QList<int> cuts;
    if (count < 2 || h < 4) return cuts;
    for (int k = 1; k < count; ++k) {
        const int target = k * h / count;
        const int reach = h / (2 * count);
        std::optional<int> best;
        for (int y = std::max(1, target - reach); y <= std::min(h - 2, target + reach); ++y) {
            if (rowChanges[std::size_t(y)] > quiet) continue;
            // The quietest row nearest the target, in the middle of its
            // quiet run.
            if (!best || rowChanges[std::size_t(y)] < rowChanges[std::size_t(*best)] ||
                (rowChanges[std::size_t(y)] == rowChanges[std::size_t(*best)] &&
                 std::abs(y - target) < std::abs(*best - target)))
                best = y;
        }
        if (!best || (!cuts.isEmpty() && top + *best <= cuts.last() + 1)) continue;
        const int level = rowChanges[std::size_t(*best)];
        int from = *best;
        int to = *best;
        while (from > 1 && rowChanges[std::size_t(from - 1)] <= level) --from;
        while (to < h - 2 && rowChanges[std::size_t(to + 1)] <= level) ++to;
        const int cut = top + (from + to + 1) / 2;
        if (cuts.isEmpty() || cut > cuts.last() + 1) cuts.append(cut);
    }
    return cuts;
}

QList<QRect> pieces(const std::vector<std::uint8_t>& grey, QSize size, int gutter, double readAt,
                    double piecePixels) {
    const QRect whole(QPoint(), size);
    const double scale = readAt * readAt;
    if (double(size.width()) * size.height() * scale < 2 * piecePixels) return {whole};
    QList<QRect> out;
    for (const auto& [left, right] : columns(grey, size, gutter)) {
        const std::vector<int> changes = InkContrast::rowChanges(grey, size, kQuietRow + 1, left, right);
        // The column's rows from its first to its last that hold anything.
        int top = 0;
        int bottom = size.height();
        while (top < bottom && changes[std::size_t(top)] == 0) ++top;
        while (bottom > top && changes[std::size_t(bottom - 1)] == 0) --bottom;
        if (top >= bottom) continue;
        top = std::max(0, top - gutter / 2);
        bottom = std::min(size.height(), bottom + gutter / 2);
        const double read = double(right - left) * (bottom - top) * scale;
        const int count = std::clamp(int(std::lround(read / piecePixels)), 1, kMaxStrips);
        const std::vector<int> inside(changes.begin() + top, changes.begin() + bottom);
        int from = top;
        for (const int cut : stripCuts(inside, top, count, kQuietRow)) {
            out.append(QRect(left, from, right - left, cut - from));
            from = cut;
        }
        out.append(QRect(left, from, right - left, bottom - from));
    }
    return out;
}

} // namespace Platform::Linux::PageCuts
