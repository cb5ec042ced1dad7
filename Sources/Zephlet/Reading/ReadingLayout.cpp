/*
 * Works out which parts of an image are read and how recognised lines are sized and grouped.
 * Changes become full-width strips; once lines are known, overly tall boxes are evened out, and
 * lines are picked by the changes that touch them or cut into groups at gaps. No state is kept
 * between calls. Index results point into the caller's list, and corrected lists keep its length
 * and order, so both can be matched back to the lines.
 */
#include "Zephlet/Reading/ReadingLayout.h"

#include <algorithm>
#include <numeric>

#include "Foundation/Geometry.h"
#include "Zephlet/Reading/InkMeasures.h"
#include "Zephlet/Reading/ReadingText.h"

namespace ReadingLayout {

namespace {

std::optional<double> medianPositiveHeight(const QList<QRectF>& rects) {
    QList<double> heights;
    for (const QRectF& r : rects)
        if (r.height() > 0) heights.append(r.height());
    return ReadingText::median(heights);
}

} // namespace

QList<Band> bands(const QList<QRectF>& changed, double scale, int imageWidth, int imageHeight, double padPoints,
                  double wholeIfOver) {
    const QRectF image(0, 0, imageWidth, imageHeight);
    QList<QRectF> rects;
    for (const QRectF& c : changed) {
        const QRectF scaled(c.x() * scale, c.y() * scale, c.width() * scale, c.height() * scale);
        const auto clipped = Geometry::intersection(Geometry::integral(scaled), image);
        if (!clipped || clipped->width() < 1 || clipped->height() < 1) continue;
        rects.append(*clipped);
    }
    if (rects.isEmpty()) return {};
    std::stable_sort(rects.begin(), rects.end(), [](const QRectF& a, const QRectF& b) { return a.top() < b.top(); });

    struct Interval {
        double low;
        double high;
        QList<QRectF> rects;
    };
    // With 96 points at scale 2 the margin is 192, so a change at pixels 200 to 240 gives the
    // strip 8 to 432.
    const double margin = padPoints * scale;
    QList<Interval> intervals;
    for (const QRectF& r : rects) {
        const double low = std::max(r.top() - margin, 0.0);
        const double high = std::min(r.bottom() + margin, double(imageHeight));
        // The sort by top makes comparing with the last interval enough. Strips that meet or
        // overlap merge, so the sum below counts no row twice.
        if (!intervals.isEmpty() && low <= intervals.last().high) {
            intervals.last().high = std::max(intervals.last().high, high);
            intervals.last().rects.append(r);
        } else {
            intervals.append({low, high, {r}});
        }
    }
    double covered = 0;
    for (const Interval& i : intervals)
        covered += i.high - i.low;
    if (covered >= wholeIfOver * imageHeight) return {Band{image, rects}};

    QList<Band> out;
    for (const Interval& i : intervals) {
        const auto rect =
            Geometry::intersection(Geometry::integral(QRectF(0, i.low, imageWidth, i.high - i.low)), image);
        if (rect) out.append(Band{*rect, i.rects});
    }
    return out;
}

QList<QRectF> normalizedRects(const QList<QRectF>& rects) {
    const auto median = medianPositiveHeight(rects);
    if (!median) return rects;
    QList<QRectF> out;
    for (const QRectF& r : rects) {
        // Of heights 20, 20 and 40 the last is over 36 and shrinks to 20 about its own centre.
        if (r.height() > 1.8 * *median)
            out.append(QRectF(r.x(), r.center().y() - 0.5 * *median, r.width(), *median));
        else
            out.append(r);
    }
    return out;
}

QList<QRectF> inkCorrectedRects(const QList<QRectF>& rects, const QImage& image) {
    const auto m = medianPositiveHeight(rects);
    if (!m) return rects;
    QList<std::optional<QRectF>> ink;
    QList<double> ratios;
    for (const QRectF& r : rects) {
        // One entry per rect, empty ones included, keeps `ink` indexed like `rects`. Low boxes
        // skip the pixel scan because they neither feed the ratio nor get resized.
        ink.append(r.height() >= 0.8 * *m ? inkRows(image, r) : std::nullopt);
        const auto& found = ink.last();
        if (found && found->height() > 0 && r.height() >= 0.8 * *m && r.height() <= 1.25 * *m)
            ratios.append(r.height() / found->height());
    }
    const QList<QRectF> evened = normalizedRects(rects);
    const auto ratio = ReadingText::median(ratios);
    if (!ratio) return evened;

    QList<QRectF> out;
    for (qsizetype k = 0; k < rects.size(); ++k) {
        const QRectF& r = rects[k];
        if (!(r.height() > 1.25 * *m)) {
            out.append(r);
        } else if (!ink[k]) {
            out.append(evened[k]);
        } else {
            // The ratio is box height to ink height on ordinary lines. With boxes of 20 over ink
            // of 16 it is 1.25: a box of 40 with ink of 24 becomes 30, but with ink of 30 it would
            // be 37.5, not under 34, and stays.
            const double h = ink[k]->height() * *ratio;
            if (h < 0.85 * r.height()) {
                double y = ink[k]->center().y() - 0.5 * h;
                y = std::max(y, r.top());
                y = std::min(r.bottom() - h, y);
                out.append(QRectF(r.x(), y, r.width(), h));
            } else {
                out.append(r);
            }
        }
    }
    return out;
}

QSet<int> linesToReread(const QList<QRectF>& lines, const QList<QRectF>& changed, double minOverlap,
                        double frameHeight) {
    const double tall = frameHeight / 24 * 2.5;
    const auto hit = [&](const QRectF& line, const QRectF& c) {
        const auto common = Geometry::intersection(line, c);
        if (!(minOverlap > 0)) return common.has_value();
        if (common && common->height() > 0 && common->width() >= std::min(0.5 * line.width(), minOverlap)) return true;
        // A change at the end of a line, such as typing.
        const bool vertical = std::min(line.bottom(), c.bottom()) > std::max(line.top(), c.top());
        // The change must start inside the line and reach its right end; the height cap keeps a
        // large repainted area from counting as typing. For a frame height of 1200 and a line of
        // 20 the cap is 125.
        return vertical && line.left() < c.left() && c.left() < line.right() && c.right() >= line.right() &&
               c.height() <= std::max(3 * line.height(), tall);
    };

    QSet<int> set;
    QList<int> pending;
    for (int k = 0; k < lines.size(); ++k) {
        const QRectF line = Geometry::standardized(lines[k]);
        if (std::any_of(changed.begin(), changed.end(),
                        [&](const QRectF& c) { return hit(line, Geometry::standardized(c)); })) {
            set.insert(k);
            pending.append(k);
        }
    }
    while (!pending.isEmpty()) {
        const QRectF w = Geometry::standardized(lines[pending.takeFirst()]);
        for (int j = 0; j < lines.size(); ++j) {
            if (set.contains(j)) continue;
            const QRectF line = Geometry::standardized(lines[j]);
            const double gap = std::max(line.top() - w.bottom(), w.top() - line.bottom());
            // The limit is 0.4 of the two heights together, 16 for two lines of 20. Lines side by
            // side have a negative gap and pass too. Added lines are queued in turn, so a whole
            // run of close lines joins, and the set check keeps a line from being queued twice.
            if (gap <= (line.height() + w.height()) * 0.8 * 0.5) {
                set.insert(j);
                pending.append(j);
            }
        }
    }
    return set;
}

std::optional<double> supportedWidth(const QList<Line>& lines, double imageWidth) {
    QList<double> widths;
    for (const Line& l : lines)
        if (l.rect.width() > 0 && l.rect.width() <= 0.85 * imageWidth) widths.append(l.rect.width());
    std::sort(widths.begin(), widths.end(), std::greater<>());
    for (qsizetype c = 0; c < std::min<qsizetype>(2, widths.size()); ++c) {
        const double candidate = widths[c];
        const auto near = std::count_if(widths.begin(), widths.end(),
                                        [&](double w) { return std::abs(w - candidate) <= 0.15 * candidate; });
        // The candidate counts itself, so two others must lie within 15%. With 900, 500, 480 and
        // 450 the 900 stands alone and 500 is taken.
        if (near >= 3) return candidate;
    }
    return std::nullopt;
}

double referenceWidth(const QList<Line>& lines, double imageWidth, std::optional<double> known) {
    double base = 0;
    if (const auto supported = supportedWidth(lines, imageWidth)) {
        base = *supported;
    } else {
        for (const Line& l : lines)
            if (l.rect.width() <= 0.85 * imageWidth) base = std::max(base, l.rect.width());
    }
    return std::max(base, known.value_or(0));
}

QList<QList<int>> chunksFromBottom(const QList<QRectF>& lines, int firstLines, int restLines) {
    const int n = int(lines.size());
    if (n == 0) return {};
    QList<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (lines[a].top() != lines[b].top()) return lines[a].top() < lines[b].top();
        return lines[a].left() < lines[b].left();
    });
    double tallest = 0;
    for (const QRectF& r : lines)
        tallest = std::max(tallest, r.height());
    const double threshold = 0.6 * tallest;

    QList<bool> breakAbove(n, false);
    double lowestBottom = lines[order[0]].bottom();
    for (int k = 1; k < n; ++k) {
        // Measured from the lowest bottom so far, since a tall earlier line may reach below the
        // one just before.
        breakAbove[k] = lines[order[k]].top() - lowestBottom > threshold;
        lowestBottom = std::max(lowestBottom, lines[order[k]].bottom());
    }

    QList<QList<int>> chunks;
    int end = n;
    for (int m = n - 1; m >= 1; --m) {
        const int need = chunks.isEmpty() ? firstLines : restLines;
        // With ten lines, minimums 3 and 4 and breaks above 8, 6 and 3: 8 leaves two lines, too
        // few; 6 gives the chunk 6 to 9; 3 would give three, too few.
        if (end - m >= need && breakAbove[m]) {
            chunks.append(order.mid(m, end - m));
            end = m;
        }
    }
    // The rest goes in whatever its size, so the top chunk, last in the list, may be under the
    // minimum.
    chunks.append(order.mid(0, end));
    return chunks;
}

} // namespace ReadingLayout
