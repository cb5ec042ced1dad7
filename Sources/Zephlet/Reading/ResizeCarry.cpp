/*
 * Follows a piece of text from one image to a later one by brightness, and works out which parts
 * of a rectangle others leave free. gray reduces an image to a grid of lumas; locate compares two
 * such grids, first by row averages to find likely rows, then sample by sample at the few best
 * ones. uncovered stands apart: it works on rectangles alone, sweeping down in bands. Nothing is
 * kept between calls.
 */
#include "Zephlet/Reading/ResizeCarry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <set>

#include "Foundation/Geometry.h"
#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Reading/PixelView.h"

namespace ResizeCarry {

std::optional<Gray> gray(const QImage& image, int every) {
    // Read where the pixels lie: a capture is not copied and converted
    // whole for the one pixel in four (at every 2) that is sampled.
    const ReadingOCR::PixelView view(image);
    if (view.isNull()) return std::nullopt;
    const int step = every < 2 ? 1 : every;
    Gray out;
    out.width = view.width() / step;
    out.height = view.height() / step;
    if (out.width <= 0 || out.height <= 0) return std::nullopt;
    out.pixels.resize(std::size_t(out.width) * out.height);
    for (int y = 0; y < out.height; ++y) {
        const std::uint8_t* row = view.row(step * y);
        std::uint8_t* into = out.pixels.data() + std::size_t(y) * out.width;
        for (int x = 0; x < out.width; ++x) {
            const auto [r, g, b] = view.rgb(row, step * x);
            const std::uint8_t rgb[3] = {r, g, b};
            into[x] = std::uint8_t(ReadingOCR::integerLuma(rgb));
        }
    }
    return out;
}

namespace {

// at and rowSum index the samples without a bounds check, so a grid whose size and sample count
// disagree must stop here.
bool wellFormed(const Gray& g) {
    return g.width > 0 && g.height > 0 && g.pixels.size() == std::size_t(g.width) * std::size_t(g.height);
}

int at(const Gray& g, int x, int y) { return g.pixels[std::size_t(y) * g.width + x]; }

// The sum of `count` samples of row y from column x: one run of bytes,
// summed at once (255 a sample fits any row in 32 bits).
std::uint32_t rowSum(const Gray& g, int x, int y, int count) {
    const std::uint8_t* p = g.pixels.data() + std::size_t(y) * std::size_t(g.width) + std::size_t(x);
    std::uint32_t sum = 0;
    for (int c = 0; c < count; ++c) sum += p[c];
    return sum;
}

} // namespace

std::optional<QRectF> locate(const QRectF& rect, const Gray& old, const Gray& now, double scale) {
    if (!wellFormed(old) || !wellFormed(now)) return std::nullopt;
    // Samples per point: with every second pixel taken, a scale of 2 gives one. The negated test
    // below also refuses NaN.
    const double g = scale * 0.5;
    if (!(g > 0)) return std::nullopt;
    const QRectF r = Geometry::integral(QRectF(rect.x() * g, rect.y() * g, rect.width() * g, rect.height() * g));
    // Comes before the conversions to int, which are undefined for NaN and infinity; the bounds
    // test below then limits the range.
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return std::nullopt;
    if (r.left() < 0 || r.top() < 0 || r.right() > old.width || r.bottom() > old.height || r.width() < 2 ||
        r.height() < 2)
        return std::nullopt;
    const int x0 = int(r.x());
    const int y0 = int(r.y());
    const int w = int(r.width());
    const int h = int(r.height());

    std::vector<double> oldProfile(h);
    int smallest = 255;
    int largest = 0;
    for (int i = 0; i < h; ++i) {
        long long sum = 0;
        for (int c = 0; c < w; ++c) {
            const int v = at(old, x0 + c, y0 + i);
            sum += v;
            smallest = std::min(smallest, v);
            largest = std::max(largest, v);
        }
        oldProfile[i] = double(sum) / w;
    }
    // An almost even area would match nearly anywhere, so it is refused.
    if (largest - smallest < 40) return std::nullopt;

    // Content may keep its distance from the top left or from the bottom right. Going from 400 to
    // 360 rows makes dy -40. Sideways just these shifts are tried, while every row is searched.
    const int dy = now.height - old.height;
    std::vector<int> shifts{0};
    if (now.width != old.width) shifts.push_back(now.width - old.width);
    const long long area = (long long)w * h;
    const long long tolerance = area < 2000 ? 4 : area / 500;

    for (const int dx : shifts) {
        const int x = x0 + dx;
        if (x < 0 || now.height < h || now.width < x + w) continue;
        std::vector<double> profile(now.height);
        for (int row = 0; row < now.height; ++row)
            profile[row] = double(rowSum(now, x, row, w)) / w;
        std::vector<int> candidates;
        for (int m = 0; m <= now.height - h; ++m) {
            double difference = 0;
            for (int i = 0; i < h; ++i)
                difference += std::abs(oldProfile[i] - profile[m + i]);
            if (difference / h <= 1.5) candidates.push_back(m);
        }
        // Nearest first to the old row or to that row moved by dy, as only four are compared in
        // full. With y0 100 and dy -40, row 62 (2 away) goes before row 95 (5 away).
        std::stable_sort(candidates.begin(), candidates.end(), [&](int a, int b) {
            const auto expected = [&](int m) { return std::min(std::abs(m - y0), std::abs(m - y0 - dy)); };
            return expected(a) < expected(b);
        });
        const std::size_t checked = std::min<std::size_t>(4, candidates.size());
        for (std::size_t k = 0; k < checked; ++k) {
            const int m = candidates[k];
            long long total = 0;
            long long bad = 0;
            for (int i = 0; i < h; ++i)
                for (int c = 0; c < w; ++c) {
                    const int d = std::abs(at(old, x0 + c, y0 + i) - at(now, x + c, m + i));
                    total += d;
                    if (d > 40) ++bad;
                }
            // The average alone would miss a small change of text: in 2000 samples, five that
            // differ by 200 add just 0.5 to it, but exceed the tolerance of 4. Moving the caller's
            // rect, not the rounded r, keeps its fractions.
            if (double(total) / double(area) <= 2 && bad <= tolerance) return rect.translated(dx / g, (m - y0) / g);
        }
    }
    return std::nullopt;
}

// Cuts the rectangle at the covers' tops and bottoms, finds the free stretches of each band and
// joins equal ones of neighbouring bands. A 10 by 10 rectangle with a cover from (2, 2) to (5, 5)
// has bands 0-2, 2-5 and 5-10 and leaves four pieces: above, left, right and below. Covers may
// overlap.
QList<QRectF> uncovered(const QRectF& rectIn, const QList<QRectF>& covers) {
    const QRectF rect = Geometry::standardized(rectIn);
    QList<QRectF> clipped;
    for (const QRectF& c : covers) {
        const auto common = Geometry::intersection(c, rect);
        if (common && common->width() > 0 && common->height() > 0) clipped.append(*common);
    }
    std::set<double> edgeSet{rect.top(), rect.bottom()};
    for (const QRectF& c : clipped) {
        edgeSet.insert(c.top());
        edgeSet.insert(c.bottom());
    }
    const std::vector<double> edges(edgeSet.begin(), edgeSet.end());

    QList<QRectF> finished;
    QList<QRectF> open;
    for (std::size_t e = 0; e + 1 < edges.size(); ++e) {
        const double y0 = edges[e];
        const double y1 = edges[e + 1];
        QList<QRectF> active;
        // No cover edge lies inside a band, so a cover spans the band or misses it.
        for (const QRectF& c : clipped)
            if (c.top() <= y0 && c.bottom() >= y1) active.append(c);
        std::stable_sort(active.begin(), active.end(),
                         [](const QRectF& a, const QRectF& b) { return a.left() < b.left(); });
        QList<std::pair<double, double>> gaps;
        double x = rect.left();
        for (const QRectF& c : active) {
            if (c.left() > x) gaps.append({x, c.left()});
            // A cover nested in a wider one must not move x back: after 0-8, a cover 2-4 leaves x
            // at 8.
            x = std::max(x, c.right());
        }
        if (rect.right() > x) gaps.append({x, rect.right()});

        QList<QRectF> next;
        for (const auto& gap : gaps) {
            const double a = gap.first, b = gap.second;
            const auto same = std::find_if(open.begin(), open.end(),
                                           [&](const QRectF& p) { return p.left() == a && p.right() == b; });
            if (same != open.end()) {
                // Read before the erase, which invalidates the iterator. What remains in open
                // after this loop has stopped growing.
                const double top = same->top();
                open.erase(same);
                next.append(QRectF(a, top, b - a, y1 - top));
            } else {
                next.append(QRectF(a, y0, b - a, y1 - y0));
            }
        }
        finished.append(open);
        open = next;
    }
    finished.append(open);
    return finished;
}

} // namespace ResizeCarry
