#include "PasteBoxPixels.h"

#include "Foundation/Geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace PasteBox {

std::optional<Pixels> Pixels::fromImage(const QImage& image) {
    auto bytes = ReadingOCR::rgbaBytes(image);
    if (!bytes) return std::nullopt;
    return Pixels(std::move(*bytes));
}

std::optional<Pixels> Pixels::fromBytes(int width, int height, const QByteArray& rgba) {
    if (width <= 0 || height <= 0 || qint64(width) * height > (qint64(1) << 28) ||
        qint64(width) * height * 4 != rgba.size())
        return std::nullopt;
    QImage image(width, height, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) return std::nullopt;
    for (int y = 0; y < height; ++y)
        std::copy_n(rgba.constData() + qsizetype(y) * width * 4, qsizetype(width) * 4, image.scanLine(y));
    return Pixels(ReadingOCR::RgbaBytes(std::move(image)));
}

namespace {

constexpr int kBackgroundTolerance = 12;
constexpr int kBlendTolerance = 14;
constexpr int kBorderTolerance = 6;

// The channel in which `d` is largest: green over red only when strictly
// larger, blue over both only when strictly larger.
int leadingChannel(const int d[3]) {
    int lead = std::abs(d[1]) > std::abs(d[0]) ? 1 : 0;
    if (std::abs(d[2]) > std::abs(d[lead])) lead = 2;
    return lead;
}

void channels(RGB c, int out[3]) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
}

} // namespace

double blendFactor(RGB pixel, RGB background, RGB color) {
    int p[3], b[3], c[3], d[3];
    channels(pixel, p);
    channels(background, b);
    channels(color, c);
    for (int i = 0; i < 3; ++i) d[i] = c[i] - b[i];
    const int lead = leadingChannel(d);
    if (d[lead] == 0) return 0;
    return std::clamp(double(p[lead] - b[lead]) / d[lead], 0.0, 1.0);
}

namespace {

// Inlined into the scans below; `caretBlend` is its public face.
inline bool blendsTowards(RGB pixel, RGB background, RGB caret, int tolerance) {
    int p[3], b[3], c[3], d[3];
    channels(pixel, p);
    channels(background, b);
    channels(caret, c);
    for (int i = 0; i < 3; ++i) d[i] = c[i] - b[i];
    const int lead = leadingChannel(d);
    if (d[lead] == 0) return false;
    const double t = std::clamp(double(p[lead] - b[lead]) / d[lead], 0.0, 1.0);
    for (int i = 0; i < 3; ++i)
        if (std::abs((p[i] - b[i]) - d[i] * t) > tolerance) return false;
    return true;
}

} // namespace

bool caretBlend(RGB pixel, RGB background, RGB caret, int tolerance) {
    return blendsTowards(pixel, background, caret, tolerance);
}

namespace {

// The ink test with what it needs of the profile worked out once, for
// scans that put every pixel of an area to it.
class InkTest {
public:
    explicit InkTest(const Profile& profile)
        : m_background(profile.background), m_caret(profile.caretColor),
          m_backgroundSum(brightness(profile.background)), m_textSum(brightness(profile.textColor)) {}

    bool operator()(RGB pixel) const {
        if (matches(pixel, m_background, kBackgroundTolerance)) return false;
        if (blendsTowards(pixel, m_background, m_caret, kBlendTolerance)) return false;
        if (std::abs(int(pixel.r) - pixel.b) > 8) return true;
        const int sum = brightness(pixel);
        return std::abs(sum - m_backgroundSum) >= std::abs(sum - m_textSum);
    }
    bool operator()(const std::uint8_t* p) const { return (*this)(RGB{p[0], p[1], p[2]}); }

private:
    RGB m_background;
    RGB m_caret;
    int m_backgroundSum;
    int m_textSum;
};

} // namespace

bool isInk(RGB pixel, const Profile& profile) { return InkTest(profile)(pixel); }

namespace {

// The line nearest to `from` (scanning by `step`, -1 up or left) whose
// run of hits is under 4 long; wider runs are filled areas, stepped over.
// Answers the line's first hit and the run's far end.
struct Line {
    int first = 0;
    int last = 0;
};
template <typename Hits>
std::optional<Line> scanLine(int from, int limit, int step, const Hits& hits) {
    int i = from;
    while (step < 0 ? i >= limit : i <= limit) {
        if (!hits(i)) {
            i += step;
            continue;
        }
        int run = 0;
        while ((step < 0 ? i + run * step >= limit : i + run * step <= limit) && hits(i + run * step)) ++run;
        if (run < 4) return Line{i, i + (run - 1) * step};
        i += run * step;
    }
    return std::nullopt;
}

} // namespace

std::optional<QRect> findBorder(const Pixels& pixels, RGB border, std::optional<int> probeX) {
    const int width = pixels.width();
    const int height = pixels.height();
    const int c = probeX ? *probeX : width * 7 / 10;
    // All three probe columns must lie inside (no overflow for any probe).
    if (c < 20 || c >= width - 20) return std::nullopt;
    auto isBorder = [&](int x, int y) { return matches(pixels.at(x, y), border, kBorderTolerance); };
    auto rowHits = [&](int y) { return isBorder(c - 20, y) && isBorder(c, y) && isBorder(c + 20, y); };

    const auto bottom = scanLine(height - 1, 0, -1, rowHits);
    if (!bottom) return std::nullopt;
    const int bottomRow = bottom->first;
    const auto top = scanLine(bottom->last - 1, 0, -1, rowHits);
    if (!top) return std::nullopt;
    const int topRow = top->last;
    if (bottomRow - topRow <= 20) return std::nullopt;

    const int m = (topRow + bottomRow) / 2;
    if (m - 8 < 0 || m + 8 >= height) return std::nullopt;
    auto colHits = [&](int x) { return isBorder(x, m - 8) && isBorder(x, m) && isBorder(x, m + 8); };
    const auto left = scanLine(c - 1, 0, -1, colHits);
    const auto right = scanLine(c, width - 1, 1, colHits);
    if (!left && !right) return std::nullopt;
    const int leftEdge = left ? left->first : 0;
    const int rightEdge = right ? right->first : width - 1;
    return QRect(leftEdge, topRow, rightEdge - leftEdge + 1, bottomRow - topRow + 1);
}

namespace {

// The area rounded out and clipped to the bitmap; nothing when it misses.
std::optional<QRect> region(const Pixels& pixels, const QRectF& area) {
    return Geometry::pixelRegion(area, QSize(pixels.width(), pixels.height()));
}

} // namespace

bool isEmpty(const Pixels& pixels, const QRectF& area, const Profile& profile) {
    const auto r = region(pixels, area);
    if (!r) return false;
    const InkTest isInk(profile);
    int ink = 0;
    for (int y = r->top(); y < r->top() + r->height(); ++y) {
        if (pixels.rowIs(y, r->left(), r->left() + r->width(), profile.background)) continue;
        const std::uint8_t* p = pixels.row(y) + qsizetype(r->left()) * 4;
        for (const std::uint8_t* end = p + qsizetype(r->width()) * 4; p < end; p += 4)
            if (isInk(p) && ++ink > 3) return false;
    }
    return true;
}

InkSample inkSample(const Pixels& pixels, const QRectF& area, const Profile& profile, int limit) {
    InkSample sample;
    const auto r = region(pixels, area);
    if (!r) return sample;
    for (int y = r->top(); y < r->top() + r->height(); ++y) {
        // A row of plain background holds no ink: the landing check counts
        // the ink of a text area every 30 ms, mostly over such rows.
        if (pixels.rowIs(y, r->left(), r->left() + r->width(), profile.background)) continue;
        for (int x = r->left(); x < r->left() + r->width(); ++x) {
            const RGB p = pixels.at(x, y);
            if (matches(p, profile.background, kBackgroundTolerance) ||
                caretBlend(p, profile.background, profile.caretColor, kBlendTolerance))
                continue;
            if (sample.count++ < limit)
                sample.first << QStringLiteral("(%1,%2)=%3").arg(x).arg(y).arg(p.text());
        }
    }
    return sample;
}

std::optional<DraftEnd> draftEnd(const Pixels& pixels, const QRectF& area, const Profile& profile, double scale) {
    const auto r = region(pixels, area);
    if (!r || r->width() <= 0 || r->height() <= 0) return std::nullopt;
    const int x0 = r->left(), x1 = r->left() + r->width();
    const int y0 = r->top(), y1 = r->top() + r->height();

    // Lines of ink rows, gaps of up to 3 rows inside a line; only the last
    // line at least 4 rows tall counts (a stray mark below is ignored).
    struct TextLine {
        int top = 0, bottom = 0, right = 0;
    };
    std::optional<TextLine> current, last;
    const InkTest isInk(profile);
    for (int y = y0; y < y1; ++y) {
        if (pixels.rowIs(y, x0, x1, profile.background)) continue;
        int rightmost = -1;
        const std::uint8_t* row = pixels.row(y);
        for (int x = x1 - 1; x >= x0; --x)
            if (isInk(row + qsizetype(x) * 4)) {
                rightmost = x;
                break;
            }
        if (rightmost < 0) continue;
        if (current && y - current->bottom <= 3) {
            current->bottom = y;
            current->right = std::max(current->right, rightmost);
        } else {
            if (current && current->bottom - current->top + 1 >= 4) last = current;
            current = TextLine{y, y, rightmost};
        }
    }
    if (current && current->bottom - current->top + 1 >= 4) last = current;
    if (!last) return std::nullopt;

    const int rowFrom = std::max(y0, last->top - 4);
    const int rowTo = std::min(last->bottom + 4, y1 - 1);
    const int colFrom = last->right + 1;
    // The caret lies within 4 points of the ink (a scale out of reason
    // looks nowhere).
    const int reach = scale > 0 && scale <= 16 ? int(4 * scale) : 0;
    const int colTo = std::min(colFrom + reach, x1);
    const RGB background = profile.background;
    const RGB caret = profile.caretColor;
    const int caretDistance = distance(caret, background);
    auto caretColored = [&](RGB p) {
        return matches(p, caret, 24) ||
               (blendsTowards(p, background, caret, kBlendTolerance) && 2 * distance(p, background) >= caretDistance);
    };
    const int rows = rowTo - rowFrom + 1;
    double endX = colFrom + scale;
    for (int x = colFrom; x < colTo; ++x) {
        int hits = 0;
        for (int y = rowFrom; y <= rowTo; ++y)
            if (caretColored(pixels.at(x, y))) ++hits;
        if (2 * hits > rows) {
            endX = x;
            break;
        }
    }
    return DraftEnd{QPointF(endX, (last->top + last->bottom) * 0.5), last->top, last->bottom};
}

} // namespace PasteBox
