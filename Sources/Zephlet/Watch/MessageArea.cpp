#include "Zephlet/Watch/MessageArea.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QColorSpace>

#include "Foundation/Geometry.h"

namespace MessageArea {

namespace {

bool edge(std::uint8_t a, std::uint8_t b) { return std::abs(int(a) - int(b)) >= 4; }

// Whether the eight bytes at `a` equal those at `b`: no edge can start
// between them, so flat stretches of a picture are passed eight at a time.
bool sameEight(const std::uint8_t* a, const std::uint8_t* b) {
    std::uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    return x == y;
}

QList<int> separators(const std::vector<std::uint8_t>& g, int W, int H) {
    // A column's run of edge rows survives gaps of at most two rows; after
    // a longer gap it starts again, counting the gap rows left over when
    // the gap is cut in threes. Only edge pixels change anything, so each
    // column keeps the row of its last edge and the rows between are
    // accounted for when the next edge comes; flat stretches are skipped.
    std::vector<int> run(std::size_t(W), 0), last(std::size_t(W), -1), longest(std::size_t(W), 0);
    const auto hit = [&](int x, int y) {
        const int gap = y - last[std::size_t(x)] - 1;
        int& r = run[std::size_t(x)];
        r = (gap <= 2 ? r : 0) + gap % 3 + 1;
        last[std::size_t(x)] = y;
        longest[std::size_t(x)] = std::max(longest[std::size_t(x)], r);
    };
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* row = g.data() + std::size_t(y) * W;
        if (W >= 2 && edge(row[1], row[0])) hit(1, y);
        int x = 2;
        while (x < W) {
            if (x + 8 <= W && sameEight(row + x, row + x - 1) && sameEight(row + x, row + x - 2)) {
                x += 8;
                continue;
            }
            if (edge(row[x], row[x - 1]) || edge(row[x], row[x - 2])) hit(x, y);
            ++x;
        }
    }
    QList<int> out;
    for (int x = 1; x < W; ++x)
        if (longest[std::size_t(x)] >= 0.4 * H) out.append(x);
    return out;
}

// Whether at least `needed` of the pixels in [from, to) of row `t` differ
// from the one or two rows above; stops as soon as too few are left.
bool lineAt(const std::uint8_t* row, const std::uint8_t* up, const std::uint8_t* up2, int from, int to,
            double needed) {
    const int spare = to - from - int(std::ceil(needed)); // pixels that may be no edge
    if (spare < 0) return false;
    int misses = 0;
    int x = from;
    while (x < to) {
        if (x + 8 <= to && sameEight(row + x, up + x) && (!up2 || sameEight(row + x, up2 + x))) {
            misses += 8;
            x += 8;
        } else {
            if (!(edge(row[x], up[x]) || (up2 && edge(row[x], up2[x])))) ++misses;
            ++x;
        }
        if (misses > spare) return false;
    }
    return true;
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
                if (lineAt(row, up, up2, from, to, needed)) lines.append(t);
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

namespace {

// Qt turns a colour into gray through the picture's colour space, the
// same way for every pixel holding it, and that costs far more than a
// look-up: a window holds few colours, so each is converted once (through
// Qt, so the gray is exactly Qt's) and the pixels are mapped by a table.
// False when the picture has too many colours for that to pay.
class ColourTable {
public:
    // The slot of a colour: -1 until it is given one.
    std::int32_t& operator[](std::uint32_t colour) {
        std::size_t i = std::size_t((colour * 2654435761u) >> 8) & (m_keys.size() - 1);
        while (m_slot[i] >= 0 && m_keys[i] != colour)
            i = (i + 1) & (m_keys.size() - 1);
        m_keys[i] = colour;
        return m_slot[i];
    }
    // Keeps the table at most half full.
    void added(std::size_t count) {
        if (2 * count <= m_keys.size()) return;
        std::vector<std::uint32_t> keys(m_keys.size() * 2, 0);
        std::vector<std::int32_t> slot(m_keys.size() * 2, -1);
        keys.swap(m_keys);
        slot.swap(m_slot);
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (slot[i] >= 0) (*this)[keys[i]] = slot[i];
    }

private:
    std::vector<std::uint32_t> m_keys = std::vector<std::uint32_t>(4096, 0);
    std::vector<std::int32_t> m_slot = std::vector<std::int32_t>(4096, -1);
};

// The end of the run of `colour` starting at `p`, four pixels at a look
// while they all match.
const std::uint32_t* runEnd(const std::uint32_t* p, const std::uint32_t* end, std::uint32_t colour) {
    const std::uint64_t two = (std::uint64_t(colour) << 32) | colour;
    while (end - p >= 4) {
        std::uint64_t a, b;
        std::memcpy(&a, p, 8);
        std::memcpy(&b, p + 2, 8);
        if (a != two || b != two) break;
        p += 4;
    }
    while (p != end && *p == colour)
        ++p;
    return p;
}

bool grayByColour(const QImage& image, std::uint8_t* out) {
    const int W = image.width();
    const int H = image.height();
    const std::size_t most = std::size_t(W) * std::size_t(H) / 4;
    ColourTable table;
    std::vector<std::uint32_t> colours;
    for (int y = 0; y < H; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        const auto* const end = row + W;
        for (const std::uint32_t* p = row; p != end;) {
            const std::uint32_t colour = *p;
            std::int32_t& slot = table[colour];
            if (slot < 0) {
                if (colours.size() >= most) return false;
                slot = std::int32_t(colours.size());
                colours.push_back(colour);
                table.added(colours.size());
            }
            p = runEnd(p, end, colour);
        }
    }
    if (colours.empty()) return false;
    QImage swatch(int(colours.size()), 1, image.format());
    if (swatch.isNull()) return false;
    swatch.setColorSpace(image.colorSpace());
    std::copy(colours.begin(), colours.end(), reinterpret_cast<std::uint32_t*>(swatch.scanLine(0)));
    const QImage gray = swatch.convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull() || gray.width() != swatch.width()) return false;
    const std::uint8_t* values = gray.constScanLine(0);
    for (int y = 0; y < H; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
        std::uint8_t* to = out + std::size_t(y) * W;
        for (int x = 0; x < W;) {
            const std::uint32_t colour = row[x];
            const std::uint8_t value = values[table[colour]];
            const int end = int(runEnd(row + x + 1, row + W, colour) - row);
            std::fill(to + x, to + end, value);
            x = end;
        }
    }
    return true;
}

} // namespace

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
    if (drawn.isNull() || drawn.width() != width || drawn.height() != height) return std::nullopt;
    std::vector<std::uint8_t> out(std::size_t(width) * std::size_t(height));
    if (drawn.format() == QImage::Format_RGB32 && grayByColour(drawn, out.data())) return out;
    drawn = drawn.convertToFormat(QImage::Format_Grayscale8);
    if (drawn.isNull() || drawn.width() != width || drawn.height() != height) return std::nullopt;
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
