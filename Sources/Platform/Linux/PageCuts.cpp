#include "Platform/Linux/PageCuts.h"

#include "Platform/Linux/InkContrast.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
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
// A pane holding more than one reader's share of a screen's text (of
// four readers) is cut into strips of about a share: the readers, taking
// the longest pieces first, then finish at about the same time. Finer
// strips would share the work better still, but each cut changes what
// the engine's layout sees.
constexpr int kShares = 4;

// Rows with at least this many changes cross text.
constexpr int kTextRow = 6;

// How much reading each row is to the engine: it reads a line at a fixed
// height, so a line costs about as many glyphs as it holds, whatever its
// size. A row of text counts its changes shared over the rows of its run
// of text rows (the line it crosses); other rows nothing.
std::vector<double> rowWork(const std::vector<int>& changes) {
    std::vector<double> work(changes.size(), 0);
    const int h = int(changes.size());
    for (int y = 0; y < h;) {
        if (changes[std::size_t(y)] < kTextRow) {
            ++y;
            continue;
        }
        int end = y;
        while (end < h && changes[std::size_t(end)] >= kTextRow) ++end;
        for (int k = y; k < end; ++k)
            work[std::size_t(k)] = double(changes[std::size_t(k)]) / (end - y);
        y = end;
    }
    return work;
}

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
    // Counted in full and capped at the end (counts only grow, so the
    // result is the same), which lets the rows vectorise.
    std::vector<int> changes(std::size_t(w), 0);
    int* counts = changes.data();
    for (int y = 1; y < h; ++y) {
        const std::uint8_t* above = grey.data() + std::size_t(y - 1) * w;
        const std::uint8_t* row = above + w;
        for (int x = 0; x < w; ++x)
            counts[x] += std::abs(int(row[x]) - int(above[x])) > kEdge;
    }
    for (int& count : changes)
        count = std::min(count, cap);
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
    // Strips share the text, not the rows: a target row is where the
    // changes above it reach the strip's share of all of them, so that a
    // dense block of code and a sparse list beside it give strips of
    // about as much reading.
    const std::vector<double> work = rowWork(rowChanges);
    std::vector<double> above(std::size_t(h) + 1, 0);
    for (int y = 0; y < h; ++y)
        above[std::size_t(y) + 1] = above[std::size_t(y)] + work[std::size_t(y)];
    const double total = above.back();
    for (int k = 1; k < count; ++k) {
        int target = k * h / count;
        if (total > 0) {
            const double share = total * k / count;
            target = int(std::lower_bound(above.begin(), above.end(), share) - above.begin());
            target = std::clamp(target, 1, h - 2);
        }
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

QList<Piece> cut(const std::vector<std::uint8_t>& grey, QSize size, int gutter, double readAt, double piecePixels) {
    const QRect whole(QPoint(), size);
    const double scale = readAt * readAt;
    if (double(size.width()) * size.height() * scale < 2 * piecePixels) return {{whole, whole, 0}};
    // Each column's changes along its rows: blank and quiet rows, and how
    // much text each row holds (the engine's work grows with the text, not
    // with the pixels).
    struct Column {
        int left, right, top, bottom;
        std::vector<int> changes;
        std::vector<double> work;
        double edges = 0;
    };
    std::vector<Column> found;
    double allEdges = 0;
    for (const auto& [left, right] : columns(grey, size, gutter)) {
        std::vector<int> changes = InkContrast::rowChanges(grey, size, std::numeric_limits<int>::max(), left, right);
        // The column's rows from its first to its last that hold anything.
        int top = 0;
        int bottom = size.height();
        while (top < bottom && changes[std::size_t(top)] == 0) ++top;
        while (bottom > top && changes[std::size_t(bottom - 1)] == 0) --bottom;
        if (top >= bottom) continue;
        top = std::max(0, top - gutter / 2);
        bottom = std::min(size.height(), bottom + gutter / 2);
        std::vector<double> work = rowWork(changes);
        double edges = 0;
        for (int y = top; y < bottom; ++y)
            edges += work[std::size_t(y)];
        allEdges += edges;
        found.push_back({left, right, top, bottom, std::move(changes), std::move(work), edges});
    }
    QList<Piece> out;
    for (const Column& column : found) {
        const QRect columnRect(column.left, column.top, column.right - column.left, column.bottom - column.top);
        const double read = double(columnRect.width()) * columnRect.height() * scale;
        // Enough strips for the pixels, and, among panes side by side, for
        // the text: a pane holding much of the screen's text is cut finer,
        // so that the readers each get about as much and none waits long
        // for one strip.
        // A pane is cut into n strips once it holds n - 1/4 readers'
        // shares or more: a little over a share is read whole rather than
        // started on another reader (and, the first time, its engine).
        const int forText = allEdges > 0 && found.size() > 1
                                ? int(std::floor(double(kShares) * double(column.edges) / double(allEdges) + 0.25))
                                : 1;
        const int count = std::clamp(std::max(int(std::lround(read / piecePixels)), forText), 1, kMaxStrips);
        const std::vector<int> inside(column.changes.begin() + column.top, column.changes.begin() + column.bottom);
        int from = column.top;
        const auto add = [&](int to) {
            double edges = 0;
            for (int y = from; y < to; ++y)
                edges += column.work[std::size_t(y)];
            out.append({QRect(column.left, from, columnRect.width(), to - from), columnRect, edges});
            from = to;
        };
        for (const int at : stripCuts(inside, column.top, count, kQuietRow))
            add(at);
        add(column.bottom);
    }
    return out;
}

QList<QRect> pieces(const std::vector<std::uint8_t>& grey, QSize size, int gutter, double readAt,
                    double piecePixels) {
    QList<QRect> out;
    for (const Piece& piece : cut(grey, size, gutter, readAt, piecePixels))
        out.append(piece.rect);
    return out;
}

} // namespace Platform::Linux::PageCuts
