/*
 * Measures ink and colour in small rectangles of an image with medians and thresholds, keeping no
 * state between calls. A request becomes a clipped pixel rectangle with its bytes, and positions
 * found there are shifted back by that rectangle's origin. Ink is judged in two ways: by luma
 * against a median for rows and extents, and by colour distance from a surrounding ring for blobs
 * and text colour. Where colour distance is used, the ring has to be measured first, and its
 * failure ends the measurement.
 */
#include "Zephlet/Reading/InkMeasures.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Foundation/Geometry.h"
#include "Zephlet/Reading/ReadingText.h"
#include "Zephlet/Text/Text.h"

namespace ReadingLayout {

namespace {

using ReadingOCR::RgbaBytes;

// The bytes of the rectangle made integral and clipped, when the region is
// at least minWidth x minHeight pixels.
struct Region {
    // Pixel (x, y) of the bytes is image pixel (rect.x() + x, rect.y() + y).
    QRect rect;
    RgbaBytes bytes;
};
std::optional<Region> readRegion(const QImage& image, const QRectF& rect, int minWidth, int minHeight) {
    const auto r = Geometry::pixelRegion(rect, image.size());
    if (!r || r->width() < minWidth || r->height() < minHeight) return std::nullopt;
    auto bytes = ReadingOCR::rgbaBytes(image, QRectF(*r));
    // Callers index the bytes by the rectangle's geometry, so a copy of another size would shift
    // their results; it counts as unreadable instead.
    if (!bytes || bytes->width() != r->width() || bytes->height() != r->height()) return std::nullopt;
    return Region{*r, std::move(*bytes)};
}

// The channels are taken separately, so the result can be a colour that no single pixel has.
Color medianColor(const PixelRules::Histogram (&channels)[3]) {
    return {std::uint8_t(channels[0].median()), std::uint8_t(channels[1].median()), std::uint8_t(channels[2].median())};
}

// The largest colour distance to `bg` over the region, with every pixel's
// distance.
int distances(const RgbaBytes& bytes, const Color& bg, std::vector<int>& out) {
    // Stored row by row, index y * width + x; lastInk and colors read the vector with the same
    // formula.
    out.assign(std::size_t(bytes.width()) * bytes.height(), 0);
    int largest = 0;
    for (int y = 0; y < bytes.height(); ++y)
        for (int x = 0; x < bytes.width(); ++x) {
            const int d = PixelRules::colorDistance(bytes.pixel(x, y), bg);
            out[std::size_t(y) * bytes.width() + x] = d;
            largest = std::max(largest, d);
        }
    return largest;
}

} // namespace

int colorDistance(const Color& a, const Color& b) { return PixelRules::colorDistance(a, b); }

std::optional<QRectF> inkRows(const QImage& image, const QRectF& rect) {
    const auto region = readRegion(image, rect, 1, 2);
    if (!region) return std::nullopt;
    const RgbaBytes& bytes = region->bytes;
    const int background = PixelRules::backgroundLuma(bytes);
    int first = -1;
    int last = -1;
    for (int y = 0; y < bytes.height(); ++y) {
        for (int x = 0; x < bytes.width(); ++x) {
            if (PixelRules::isInk(ReadingOCR::integerLuma(bytes.pixel(x, y)), background)) {
                // Set once, while `last` moves with each inked row, so blank rows in between stay
                // inside: ink in rows 3 and 10 gives a height of 8.
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    }
    if (first < 0) return std::nullopt;
    const QRect& r = region->rect;
    return QRectF(r.x(), r.y() + first, r.width(), last - first + 1);
}

XRange inkExtent(const QImage& image, const QRectF& line, const XRange& within, double maxGap) {
    const XRange own{line.left(), line.right()};
    const QRectF band(within.lower, line.top() + 0.15 * line.height(), within.upper - within.lower,
                      0.7 * line.height());
    const auto region = readRegion(image, band, 1, 1);
    if (!region) return own;
    const RgbaBytes& bytes = region->bytes;
    const int w = bytes.width();
    const int h = bytes.height();
    const double bandX = region->rect.x();

    // Not yet clamped at 0, because the sign matters below: under 1 there is no column left of the
    // line to search.
    const long long startRaw = std::min<long long>((long long)std::trunc(line.left() - bandX), w - 1);
    const int start = int(std::max<long long>(startRaw, 0));
    // Inclusive, hence the -1. The lower bound `start` leaves at least one column to sample even
    // when the line is narrower than a pixel.
    const int end =
        int(std::max<long long>(std::min<long long>((long long)std::trunc(line.right() - bandX) - 1, w - 1), start));

    // Only the line's own columns vote for the background, so whatever stands in the rest of the
    // band cannot change it.
    PixelRules::Histogram histogram;
    for (int y = 0; y < h; ++y)
        for (int x = start; x <= end; ++x)
            histogram.add(ReadingOCR::integerLuma(bytes.pixel(x, y)));
    if (histogram.count == 0) return own;
    const int background = histogram.median();
    const auto inked = [&](int x) {
        for (int y = 0; y < h; ++y)
            if (PixelRules::isInk(ReadingOCR::integerLuma(bytes.pixel(x, y)), background)) return true;
        return false;
    };

    // The line's own columns are taken without testing them for ink, so this search only widens.
    // With maxGap 3, three blank columns are crossed and the fourth stops it; crossed blanks count
    // only if ink follows, since `left` moves on inked columns alone.
    int left = start;
    if (startRaw >= 1) {
        int gap = 0;
        for (int x = start - 1; x >= 0; --x) {
            if (inked(x)) {
                left = x;
                gap = 0;
            } else if (++gap > maxGap) {
                break;
            }
        }
    }
    int right = end;
    if (end + 1 < w) {
        int gap = 0;
        for (int x = end + 1; x < w; ++x) {
            if (inked(x)) {
                right = x;
                gap = 0;
            } else if (++gap > maxGap) {
                break;
            }
        }
    }
    // `right` is the last column taken, so the range ends one past it.
    return {bandX + left, bandX + right + 1};
}

std::optional<InkBlob> lastInk(const QImage& image, const QRectF& lineRect, double textRightEdge) {
    const double h = lineRect.height();
    // Written as a negation so that a NaN height is refused too.
    if (!(h >= 6)) return std::nullopt;
    const auto bg = backgroundColor(image, lineRect, 2, 3);
    if (!bg) return std::nullopt;
    // Reaches 0.9 line heights back into the text and 0.6 beyond its edge, so that the end of the
    // text and a following blob are both in view.
    const QRectF window(textRightEdge - 0.9 * h, lineRect.top(), 1.5 * h, 1.2 * h);
    const auto region = readRegion(image, window, 3, 3);
    if (!region) return std::nullopt;
    const RgbaBytes& bytes = region->bytes;
    const int w = bytes.width();
    const int rows = bytes.height();
    std::vector<int> distance;
    const int largest = distances(bytes, *bg, distance);
    if (largest < 100) return std::nullopt;
    // Relative to the strongest pixel: with a largest distance of 200, pixels from 80 up are ink,
    // which takes in softened edges.
    const int threshold = int(largest * 0.4);
    const auto inkAt = [&](int x, int y) { return distance[std::size_t(y) * w + x] >= threshold; };
    std::vector<bool> column(w, false);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < rows && !column[x]; ++y)
            column[x] = inkAt(x, y);

    int last = -1;
    for (int x = w - 1; x >= 0; --x)
        if (column[x]) {
            last = x;
            break;
        }
    // No ink at all, or ink only in the first column, where nothing could stand to its left.
    if (last <= 0) return std::nullopt;
    int runStart = last;
    while (runStart > 0 && column[runStart - 1])
        --runStart;
    // A run that reaches the window's left edge has no visible gap before it, so it cannot be told
    // from the text.
    if (runStart == 0) return std::nullopt;
    const int gap = runStart - 1; // the first empty column left of the run
    // There must also be ink left of the gap, otherwise the run may be the text itself. With ink
    // in columns 0 to 4 and 7 to 9, the run starts at 7, `gap` is 6 and columns 0 to 5 are
    // searched.
    if (std::none_of(column.begin(), column.begin() + gap, [](bool inked) { return inked; })) return std::nullopt;

    int firstRow = -1;
    int lastRow = -1;
    for (int y = 0; y < rows; ++y)
        for (int x = runStart; x <= last; ++x)
            if (inkAt(x, y)) {
                if (firstRow < 0) firstRow = y;
                lastRow = y;
                break;
            }
    if (firstRow < 0) return std::nullopt;
    // The centre is moved from window rows to the line's top: rows 12 to 14 have their centre at
    // 13.5.
    return InkBlob{double(last - runStart + 1), double(lastRow - firstRow + 1),
                   (firstRow + lastRow + 1) / 2.0 + (region->rect.y() - lineRect.top())};
}

std::optional<Color> backgroundColor(const QImage& image, const QRectF& around, double offset, double width) {
    const QRectF r = Geometry::standardized(around);
    // The region covers ring and interior together; the interior is skipped pixel by pixel below.
    // With offset 2 and width 3 it reaches 5 pixels out.
    const double grow = offset + width;
    const auto region = readRegion(image, r.adjusted(-grow, -grow, grow, grow), 1, 1);
    if (!region) return std::nullopt;
    const QRectF inner = r.adjusted(-offset, -offset, offset, offset);
    const RgbaBytes& bytes = region->bytes;
    PixelRules::Histogram channels[3];
    for (int y = 0; y < bytes.height(); ++y) {
        // Pixels are placed by their centres, so a fractional inner edge gives each pixel to
        // exactly one side.
        const double cy = region->rect.y() + y + 0.5;
        const bool rowInside = cy >= inner.top() && cy < inner.bottom();
        for (int x = 0; x < bytes.width(); ++x) {
            const double cx = region->rect.x() + x + 0.5;
            if (rowInside && cx >= inner.left() && cx < inner.right()) continue;
            const std::uint8_t* p = bytes.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                channels[c].add(p[c]);
        }
    }
    // All three channels receive the same pixels, so one count speaks for them all.
    if (channels[0].count == 0) return std::nullopt;
    return medianColor(channels);
}

std::optional<SegmentColors> colors(const QImage& image, const QRectF& rect) {
    const auto bg = backgroundColor(image, rect, 2, 3);
    if (!bg) return std::nullopt;
    const auto region = readRegion(image, rect, 1, 1);
    if (!region) return std::nullopt;
    const RgbaBytes& bytes = region->bytes;
    std::vector<int> distance;
    const int largest = distances(bytes, *bg, distance);
    if (largest <= 59) return std::nullopt;
    std::vector<std::uint8_t> channel[3];
    for (int y = 0; y < bytes.height(); ++y)
        for (int x = 0; x < bytes.width(); ++x) {
            // Keeps the pixels nearest the full text colour and leaves out blended edges: with a
            // largest distance of 200, those from 180 up. The farthest pixel itself passes, so the
            // lists below are not empty.
            if (distance[std::size_t(y) * bytes.width() + x] < 0.9 * largest) continue;
            const std::uint8_t* p = bytes.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                channel[c].push_back(p[c]);
        }
    Color text;
    for (auto& values : channel) {
        std::sort(values.begin(), values.end());
        text.append(values[values.size() / 2]);
    }
    return SegmentColors{*bg, text};
}

std::optional<Color> gapColor(const QImage& image, const QRectF& upperRect, const QRectF& lowerRect) {
    const QRectF upper = Geometry::standardized(upperRect);
    const QRectF lower = Geometry::standardized(lowerRect);
    const double left = std::max(upper.left(), lower.left());
    const double right = std::min(upper.right(), lower.right());
    const double top = upper.bottom();
    const double bottom = lower.top();
    // Lines that overlap vertically give a negative height here and are refused along with gaps
    // too thin to sample.
    if (right - left < 2 || bottom - top < 1) return std::nullopt;
    const auto region = readRegion(image, QRectF(left, top, right - left, bottom - top), 1, 1);
    if (!region) return std::nullopt;
    PixelRules::Histogram channels[3];
    const RgbaBytes& bytes = region->bytes;
    for (int y = 0; y < bytes.height(); ++y)
        for (int x = 0; x < bytes.width(); ++x) {
            const std::uint8_t* p = bytes.pixel(x, y);
            for (int c = 0; c < 3; ++c)
                channels[c].add(p[c]);
        }
    return medianColor(channels);
}

bool onOtherBackground(const ReadingText::WholeLine& a, const ReadingText::WholeLine& b, const QImage& image) {
    // Two longer texts are not compared at all, whatever their backgrounds.
    if (Text::characterCount(ReadingText::trimmingBlanks(a.first)) > 2 &&
        Text::characterCount(ReadingText::trimmingBlanks(b.first)) > 2)
        return false;
    // Flips y while scaling: in an image 1000 high, a box from 0.70 to 0.75 starts at row 250 and
    // is 50 high.
    const auto pixels = [&](const QRectF& box) {
        return QRectF(box.left() * image.width(), (1 - box.bottom()) * image.height(), box.width() * image.width(),
                      box.height() * image.height());
    };
    // Normalised boxes keep y up: QRectF's bottom() is the box's top edge.
    const auto first = backgroundColor(image, pixels(Geometry::standardized(a.box)), 2, 3);
    const auto second = backgroundColor(image, pixels(Geometry::standardized(b.box)), 2, 3);
    // An unreadable background is no evidence of a difference.
    if (!first || !second) return false;
    return colorDistance(*first, *second) >= 25;
}

std::optional<double> emSize(const QString& text, double width) {
    const QStringList characters = Text::characters(ReadingText::trimmingBlanks(text));
    if (characters.size() < 6) return std::nullopt;
    double sum = 0;
    for (const QString& c : characters) {
        // Two CJK characters and four Latin letters make 2 + 4 * 0.5 = 4 ems, so a width of 80
        // gives an em of 20.
        bool full = ReadingText::isCJK(c);
        if (!full)
            for (const char32_t s : Text::scalars(c))
                full = full || (s >= 0xAC00 && s <= 0xD7AF);
        sum += full ? 1.0 : 0.5;
    }
    if (!(sum > 0)) return std::nullopt;
    return width / sum;
}

} // namespace ReadingLayout
