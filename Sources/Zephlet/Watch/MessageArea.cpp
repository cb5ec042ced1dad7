#include "Zephlet/Watch/MessageArea.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Foundation/Geometry.h"

namespace MessageArea {

namespace {

bool edge(std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) >= 4; }

QList<int> separators(const std::vector<std::uint8_t>& g, int W, int H) {
    QList<int> out;
    for (int x = 1; x < W; ++x) {
        int run = 0, gap = 0, longest = 0;
        for (int y = 0; y < H; ++y) {
            const std::uint8_t* row = g.data() + std::size_t(y) * W;
            const bool isEdge = edge(row[x], row[x - 1]) || (x >= 2 && edge(row[x], row[x - 2]));
            if (isEdge) {
                run = run + gap + 1;
                gap = 0;
                longest = std::max(longest, run);
            } else if (gap == 2) {
                run = 0;
                gap = 0;
            } else {
                ++gap;
            }
        }
        if (longest >= 0.4 * H) out.append(x);
    }
    return out;
}

} // namespace

Columns columns(const std::vector<std::uint8_t>& g, int W, int H) {
    if (W < 1 || H < 1 || g.size() < std::size_t(W) * std::size_t(H)) return {};
    const QList<int> seps = merged(separators(g, W, H));
    QList<int> lefts{0};
    lefts.append(seps);
    QList<int> rights = seps;
    rights.append(W);
    Columns out;
    for (int i = 0; i < lefts.size() && i < rights.size(); ++i) {
        const int L = lefts[i];
        const int Rt = rights[i];
        if (!(L < Rt)) continue;
        const int D = Rt - L;
        const int margin = std::min(D / 8, 4);
        const int from = L + margin;
        const int to = Rt - margin;
        QList<int> lines;
        if (from < to && H >= 2) {
            const double needed = 0.85 * (to - from);
            for (int t = 1; t < H; ++t) {
                const std::uint8_t* row = g.data() + std::size_t(t) * W;
                const std::uint8_t* up = row - W;
                const std::uint8_t* up2 = t >= 2 ? row - 2 * W : nullptr;
                int count = 0;
                for (int x = from; x < to; ++x)
                    if (edge(row[x], up[x]) || (up2 && edge(row[x], up2[x]))) ++count;
                if (count >= needed) lines.append(t);
            }
        }
        const QList<int> cuts = merged(lines);
        QList<int> tops{0};
        tops.append(cuts);
        QList<int> bottoms = cuts;
        bottoms.append(H);
        QList<QRectF> bands;
        for (int j = 0; j < tops.size() && j < bottoms.size(); ++j)
            if (tops[j] < bottoms[j]) bands.append(QRectF(L, tops[j], D, bottoms[j] - tops[j]));
        out.append(bands);
    }
    return out;
}

std::optional<std::vector<std::uint8_t>> grayPicture(const QImage& image, double scale, int& width, int& height) {
    if (image.isNull()) return std::nullopt;
    const double s = std::max(1.0, scale);
    const double wf = Geometry::rounded(image.width() / s);
    const double hf = Geometry::rounded(image.height() / s);
    if (!(wf >= 16) || !(hf >= 16)) return std::nullopt;
    width = int(wf);
    height = int(hf);
    QImage drawn = image;
    if (drawn.width() != width || drawn.height() != height)
        drawn = drawn.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    drawn = drawn.convertToFormat(QImage::Format_Grayscale8);
    if (drawn.isNull() || drawn.width() != width || drawn.height() != height) return std::nullopt;
    std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(height));
    for (int y = 0; y < height; ++y)
        std::copy_n(drawn.constScanLine(y), width, out.data() + std::size_t(y) * width);
    return out;
}

std::optional<Columns> panes(const QImage& image, double scale) {
    int w = 0, h = 0;
    const auto gray = grayPicture(image, scale, w, h);
    if (!gray) return std::nullopt;
    return columns(*gray, w, h);
}

namespace {

double area(const std::optional<QRectF>& r) { return r ? r->width() * r->height() : 0; }

} // namespace

std::optional<QRectF> find(const QImage& image, double scale, const QList<QRectF>& textRects) {
    if (textRects.isEmpty()) return std::nullopt;
    int w = 0, h = 0;
    const auto gray = grayPicture(image, scale, w, h);
    if (!gray) return std::nullopt;
    const Columns cols = columns(*gray, w, h);

    struct Summary {
        double text = 0;
        double width = 0;
    };
    QList<Summary> sums;
    double most = 0;
    for (const QList<QRectF>& bands : cols) {
        Summary s;
        if (!bands.isEmpty()) {
            s.width = bands.first().width();
            for (const QRectF& b : bands)
                for (const QRectF& t : textRects)
                    s.text += area(Geometry::intersection(b, t));
        }
        most = std::max(most, s.text);
        sums.append(s);
    }
    if (!(most > 0)) return std::nullopt;
    int chosen = -1;
    for (int i = 0; i < sums.size(); ++i) {
        if (!(sums[i].text > 0) || sums[i].text < 0.25 * most) continue;
        if (chosen < 0 || sums[i].width > sums[chosen].width ||
            (sums[i].width == sums[chosen].width && sums[i].text > sums[chosen].text))
            chosen = i;
    }
    if (chosen < 0) return std::nullopt;

    const double edgeLimit = std::clamp(0.25 * h, 130.0, 200.0);
    const double tall = std::max(112.0, 0.15 * h);
    QList<QRectF> bands = cols[chosen];
    const double halfWidth = bands.first().width() / 2;
    const double longLine = std::max(240.0, halfWidth);
    const auto keptByText = [&](const QRectF& band) {
        double covered = 0;
        bool longOne = false;
        for (const QRectF& t : textRects) {
            const auto cut = Geometry::intersection(band, t);
            if (!cut) continue;
            covered += area(cut);
            if (t.normalized().width() >= longLine) longOne = true;
        }
        return covered > 0 && (band.height() >= tall || longOne);
    };
    while (bands.size() >= 2 && bands.first().bottom() <= edgeLimit && !keptByText(bands.first()))
        bands.removeFirst();
    while (bands.size() >= 2 && bands.last().top() >= h - edgeLimit && !keptByText(bands.last()))
        bands.removeLast();
    QRectF out = bands.first();
    for (const QRectF& b : bands)
        out = Geometry::united(out, b);
    return out;
}

QList<int> merged(const QList<int>& values) {
    QList<int> out;
    for (int i = 0; i < values.size(); ++i)
        if (i == 0 || values[i] - values[i - 1] >= 4) out.append(values[i]);
    return out;
}

} // namespace MessageArea
