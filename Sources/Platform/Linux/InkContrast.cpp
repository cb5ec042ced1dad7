#include "Platform/Linux/InkContrast.h"

#include <algorithm>
#include <cstdlib>

namespace Platform::Linux::InkContrast {

namespace {

// Neighbours of one flat region differ by at most this, and no pixel from
// the one the region started at by more than the wider step: a region is
// one colour, not a gradient creeping across the image.
constexpr int kStep = 3;
constexpr int kSpread = 6;
// A glyph's strokes cover less than this share of its line height squared
// (and small text less than the floor); bubbles, bars and pages are far
// larger.
constexpr int kMinRegion = 1200;
constexpr double kGlyphShare = 0.6;
// A smaller region still counts as background when it is a solid block at
// least this thick in the colour of a large background: the strip of page
// between a bubble and its avatar in a narrow crop, which read as a bar
// when taken for ink.
constexpr int kMinBlockSide = 12;
constexpr int kMinBlockArea = 150;
// How far from a background a pixel is still measured against it.
constexpr int kReach = 16;
// A difference this large is full ink.
constexpr int kFullInk = 128;
// Strokes of text are thinner than twice this (steps from the nearest
// background to a stroke's middle).
constexpr int kPictureStroke = 4;
// Changes along a row that make it a row of text, and how far apart
// neighbours are for a change: an edge of text, or of faint text alone
// (enlarged, whose edges are soft).
constexpr int kTextChanges = 6;
constexpr int kEdge = 24;
constexpr int kFaintEdge = 6;
// Below this share of background pixels, the image is not a screen of flat
// surfaces.
constexpr double kMinBackgroundShare = 0.5;

// The heights of the runs of rows text crosses, top first. A row crosses
// text where its pixels change often: the edges of a bubble and an avatar
// beside it change four times.
std::vector<int> textRuns(const std::vector<std::uint8_t>& grey, QSize size, int edge = kEdge,
                          std::optional<QRect> within = std::nullopt) {
    std::vector<int> runs;
    int run = 0;
    std::vector<int> rows = within ? rowChanges(grey, size, kTextChanges, within->left(), within->right() + 1, edge)
                                   : rowChanges(grey, size, kTextChanges, 0, std::nullopt, edge);
    if (within && !rows.empty()) {
        const int top = std::clamp(within->top(), 0, int(rows.size()));
        const int bottom = std::clamp(within->bottom() + 1, top, int(rows.size()));
        rows = std::vector<int>(rows.begin() + top, rows.begin() + bottom);
    }
    for (const int changes : rows) {
        if (changes >= kTextChanges) {
            ++run;
        } else {
            if (run >= 4) runs.push_back(run);
            run = 0;
        }
    }
    if (run >= 4) runs.push_back(run);
    return runs;
}

} // namespace

std::optional<std::vector<std::uint8_t>> prepared(const std::vector<std::uint8_t>& grey, QSize size) {
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0) return std::nullopt;
    const int n = w * h;
    if (grey.size() < std::size_t(n)) return std::nullopt;
    const std::uint8_t* g = grey.data();
    // An image of faint text alone (a crop of a faint line, enlarged) has
    // no sharp edges; measured by its soft ones, its glyphs are not taken
    // for pictures below.
    std::vector<int> runs = textRuns(grey, size);
    if (runs.empty()) runs = textRuns(grey, size, kFaintEdge);
    const int tallest = runs.empty() ? 0 : *std::max_element(runs.begin(), runs.end());
    const double minRegion = std::max<double>(kMinRegion, kGlyphShare * tallest * tallest);

    // Flat regions, by flood fill. `queue` holds pixel indices; it is
    // reused for every region and then for the spread below.
    std::vector<int> region(n, -1);
    std::vector<int> area;
    std::vector<bool> block;
    std::vector<long long> sum;
    std::vector<int> queue(n);
    for (int start = 0; start < n; ++start) {
        if (region[start] >= 0) continue;
        const int id = int(area.size());
        const int seed = g[start];
        region[start] = id;
        int head = 0;
        int tail = 0;
        queue[tail++] = start;
        int left = w, right = -1, top = h, bottom = -1;
        long long total = 0;
        while (head < tail) {
            const int p = queue[head++];
            const int v = g[p];
            const int y = p / w;
            const int x = p - y * w;
            total += v;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            const auto visit = [&](int q) {
                if (region[q] >= 0) return;
                const int u = g[q];
                if (std::abs(u - v) > kStep || std::abs(u - seed) > kSpread) return;
                region[q] = id;
                queue[tail++] = q;
            };
            if (x > 0) visit(p - 1);
            if (x + 1 < w) visit(p + 1);
            if (y > 0) visit(p - w);
            if (y + 1 < h) visit(p + w);
        }
        area.push_back(tail);
        const int boxW = right - left + 1;
        const int boxH = bottom - top + 1;
        block.push_back(tail >= kMinBlockArea && std::min(boxW, boxH) >= kMinBlockSide && 2 * tail >= boxW * boxH);
        sum.push_back(total);
    }
    const auto levelOf = [&](std::size_t id) { return int((sum[id] + area[id] / 2) / area[id]); };
    std::vector<bool> background(area.size(), false);
    std::vector<int> largeLevels;
    for (std::size_t id = 0; id < area.size(); ++id)
        if (area[id] >= minRegion) {
            background[id] = true;
            largeLevels.push_back(levelOf(id));
        }
    std::sort(largeLevels.begin(), largeLevels.end());
    largeLevels.erase(std::unique(largeLevels.begin(), largeLevels.end()), largeLevels.end());
    for (std::size_t id = 0; id < area.size(); ++id)
        if (!background[id] && block[id]) {
            const int l = levelOf(id);
            background[id] = std::any_of(largeLevels.begin(), largeLevels.end(),
                                         [&](int large) { return std::abs(large - l) <= kSpread; });
        }

    // Background pixels, and each background region's level: the mean of
    // its pixels.
    std::vector<int> owner(n, -1);
    std::vector<std::uint8_t> distance(n, 255);
    int head = 0;
    int tail = 0;
    for (int p = 0; p < n; ++p)
        if (background[region[p]]) {
            owner[p] = region[p];
            distance[p] = 0;
            queue[tail++] = p;
        }
    if (double(tail) < kMinBackgroundShare * double(n)) return std::nullopt;
    std::vector<std::uint8_t> level(area.size(), 255);
    for (std::size_t id = 0; id < area.size(); ++id)
        if (background[id]) level[id] = std::uint8_t(levelOf(id));

    // Every other pixel takes the nearest background's region, up to kReach
    // steps away (breadth first from all backgrounds at once).
    while (head < tail) {
        const int p = queue[head++];
        if (distance[p] >= kReach) continue;
        const int y = p / w;
        const int x = p - y * w;
        const auto visit = [&](int q) {
            if (owner[q] >= 0) return;
            owner[q] = owner[p];
            distance[q] = std::uint8_t(distance[p] + 1);
            queue[tail++] = q;
        };
        if (x > 0) visit(p - 1);
        if (x + 1 < w) visit(p + 1);
        if (y > 0) visit(p - w);
        if (y + 1 < h) visit(p + w);
    }

    // A patch of non-background pixels that is no glyph is a picture, an
    // avatar or a photograph, and stays white: measured, its rim would be
    // ink, a hollow square or ring read as glyphs. No glyph has pixels out
    // of every background's reach, nor is one twice a line tall and wide
    // with strokes thicker than text's.
    std::vector<int> sortedRuns = runs;
    std::sort(sortedRuns.begin(), sortedRuns.end());
    const int usualLine = sortedRuns.empty() ? kMinBlockSide : sortedRuns[sortedRuns.size() / 2];
    std::vector<bool> picture(n, false);
    std::vector<bool> seen(n, false);
    for (int start = 0; start < n; ++start) {
        if (seen[start] || distance[start] == 0) continue;
        seen[start] = true;
        head = 0;
        tail = 0;
        queue[tail++] = start;
        int left = w, right = -1, top = h, bottom = -1;
        bool beyond = false;
        int thickest = 0;
        while (head < tail) {
            const int p = queue[head++];
            const int y = p / w;
            const int x = p - y * w;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
            if (owner[p] < 0)
                beyond = true;
            else
                thickest = std::max(thickest, int(distance[p]));
            const auto visit = [&](int q) {
                if (seen[q] || distance[q] == 0) return;
                seen[q] = true;
                queue[tail++] = q;
            };
            if (x > 0) visit(p - 1);
            if (x + 1 < w) visit(p + 1);
            if (y > 0) visit(p - w);
            if (y + 1 < h) visit(p + w);
        }
        const int side = std::min(right - left + 1, bottom - top + 1);
        if (!beyond && !(side >= 2 * usualLine && thickest >= kPictureStroke)) continue;
        for (int k = 0; k < tail; ++k)
            picture[queue[k]] = true;
    }

    // Each pixel's contrast with its background, 0 for background.
    std::vector<std::uint8_t> contrast(n, 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int p = y * w + x;
            if (distance[p] == 0 || picture[p]) continue;
            const int v = g[p];
            const int a = level[owner[p]];
            // A pixel between two backgrounds that lies between their
            // levels is the edge of one drawn on the other.
            bool edge = false;
            for (int yy = std::max(0, y - 2); yy <= std::min(h - 1, y + 2) && !edge; ++yy) {
                for (int xx = std::max(0, x - 2); xx <= std::min(w - 1, x + 2); ++xx) {
                    const int q = yy * w + xx;
                    if (distance[q] != 0 || region[q] == owner[p]) continue;
                    const int b = level[region[q]];
                    if (std::abs(a - b) > kSpread && v >= std::min(a, b) - kStep && v <= std::max(a, b) + kStep) {
                        edge = true;
                        break;
                    }
                }
            }
            if (edge) continue;
            contrast[p] = std::uint8_t(std::min(255, std::abs(v - a)));
        }
    }

    std::vector<std::uint8_t> out(n, 255);
    for (int p = 0; p < n; ++p)
        if (contrast[p] != 0) out[p] = std::uint8_t(255 - std::min<int>(kFullInk, contrast[p]) * 255 / kFullInk);
    return out;
}

std::vector<int> rowChanges(const std::vector<std::uint8_t>& grey, QSize size, int cap, int left,
                            std::optional<int> right, int edge) {
    const int w = size.width();
    const int h = size.height();
    if (w <= 0 || h <= 0 || grey.size() < std::size_t(w) * std::size_t(h)) return {};
    const int end = std::min(w, right.value_or(w));
    std::vector<int> changes(std::size_t(h), 0);
    // Counted a block at a time, the cap looked at between blocks: counts
    // only grow, so the capped count is the same, and the blocks vectorise.
    constexpr int kBlock = 64;
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* row = grey.data() + std::size_t(y) * w;
        int count = 0;
        for (int x = std::max(1, left + 1); x < end && count < cap; x += kBlock) {
            const int stop = std::min(end, x + kBlock);
            int block = 0;
            for (int k = x; k < stop; ++k)
                block += std::abs(int(row[k]) - int(row[k - 1])) > edge;
            count += block;
        }
        changes[std::size_t(y)] = std::min(count, cap);
    }
    return changes;
}

std::optional<int> lineHeight(const std::vector<std::uint8_t>& grey, QSize size) {
    return lineHeight(grey, size, QRect(QPoint(), size));
}

std::optional<int> lineHeight(const std::vector<std::uint8_t>& grey, QSize size, const QRect& within) {
    std::vector<int> runs = textRuns(grey, size, kEdge, within & QRect(QPoint(), size));
    if (runs.empty()) return std::nullopt;
    std::nth_element(runs.begin(), runs.begin() + runs.size() / 2, runs.end());
    return runs[runs.size() / 2];
}

} // namespace Platform::Linux::InkContrast
