/*
 * Brings images into one pixel layout and runs the shared pixel operations on it: reading bytes,
 * flattening over white, brightness, inversion, contrast stretch, padding and copying. Nearly all
 * of them go through one conversion step first, so their loops can count on 4 bytes a pixel in R,
 * G, B, A order. QImage shares pixels between copies until one is written to, so that step may
 * hand back the caller's own buffer. Code that writes or promises fresh memory has to allow for
 * this.
 */
#include "Zephlet/Reading/ImagePreparation.h"

#include <QColorSpace>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace ReadingOCR {

namespace {

constexpr QImage::Format kFormat = QImage::Format_RGBA8888_Premultiplied;

// The image in the working format: sRGB (another colour space is
// converted), premultiplied RGBA bytes.
QImage working(const QImage& image) {
    // An image already in this format comes back sharing its pixels with the argument. One without
    // a valid colour space is taken as sRGB.
    QImage out = image.convertToFormat(kFormat);
    const QColorSpace space = out.colorSpace();
    if (space.isValid() && space != QColorSpace(QColorSpace::SRgb))
        out.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
    return out;
}

// A rectangle rounded outward to whole pixels and clipped to a size; an
// empty rectangle when nothing is left (or the rectangle is not finite).
QRect clippedPixels(const QRectF& rect, const QSize& size) {
    // Normalising turns a negative width or height into a positive one. In an image 6 wide, x 2.3
    // with width 4.2 covers 2.3 to 6.5, rounds out to 2 to 7 and is clipped to columns 2 to 5.
    const QRectF r = rect.normalized();
    if (!std::isfinite(r.x()) || !std::isfinite(r.y()) || !std::isfinite(r.width()) || !std::isfinite(r.height()))
        return {};
    if (r.width() <= 0 || r.height() <= 0) return {};
    const double left = std::max(0.0, std::floor(r.left()));
    const double top = std::max(0.0, std::floor(r.top()));
    const double right = std::min(double(size.width()), std::ceil(r.right()));
    const double bottom = std::min(double(size.height()), std::ceil(r.bottom()));
    if (right <= left || bottom <= top) return {};
    // The casts come after clipping, so a huge coordinate cannot overflow an int.
    return QRect(int(left), int(top), int(right - left), int(bottom - top));
}

} // namespace

std::optional<RgbaBytes> rgbaBytes(const QImage& image, const std::optional<QRectF>& region) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    QImage pixels;
    if (region) {
        // A region that misses the image gives nothing; it does not fall back to the whole image.
        const QRect cut = clippedPixels(*region, image.size());
        if (cut.isEmpty()) return std::nullopt;
        // Only the region is copied, never the whole image.
        pixels = working(image.copy(cut));
    } else {
        pixels = working(image);
    }
    if (pixels.isNull() || pixels.width() <= 0 || pixels.height() <= 0) return std::nullopt;
    return RgbaBytes(std::move(pixels));
}

QImage overWhite(const QImage& image) {
    if (image.isNull() || !image.hasAlphaChannel()) return image;
    // Captures come as 32-bit pixels with alpha: scanned as they are, no
    // copy for the usual opaque screen.
    const bool direct = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied;
    // Both direct formats keep alpha in the same bits of a QRgb, so the scan below can read
    // either.
    const QImage pixels = direct ? image : image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    bool opaque = true;
    for (int y = 0; y < pixels.height() && opaque; ++y) {
        const QRgb* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        opaque = std::all_of(row, row + pixels.width(), [](QRgb p) { return qAlpha(p) == 255; });
    }
    // Returns the argument, not the converted pixels, so an opaque image keeps its format and
    // costs no new buffer.
    if (opaque) return image;
    QImage out(pixels.size(), QImage::Format_RGB32);
    // Without the colour space, a later conversion would take these pixels for sRGB and skip the
    // change they need.
    out.setColorSpace(pixels.colorSpace());
    out.fill(Qt::white);
    QPainter painter(&out);
    painter.drawImage(0, 0, pixels);
    painter.end();
    return out;
}

std::optional<double> medianLuma(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    // Scaling comes first, so flattening and conversion handle only 6144 pixels. The aspect ratio
    // is ignored to get exactly 96 x 64.
    const QImage thumb =
        working(overWhite(image.scaled(96, 64, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    if (thumb.width() != 96 || thumb.height() != 64) return std::nullopt;
    std::vector<double> values;
    values.reserve(96 * 64);
    for (int y = 0; y < 64; ++y) {
        const std::uint8_t* row = thumb.constScanLine(y);
        for (int x = 0; x < 96; ++x)
            values.push_back(luma(row + x * 4));
    }
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // The count is even, so this averages the two middle values: 3072 pixels at 0 and 3072 at 255
    // give 127.5.
    return (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

std::optional<QImage> invertedImage(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    // May share the caller's pixels; the first non-const scanLine call below detaches, so the
    // caller's image is not changed.
    QImage out = working(image);
    if (out.isNull()) return std::nullopt;
    // A difference fill with opaque white over the drawn image: each
    // premultiplied channel c becomes 255 - c and the result is opaque (a
    // transparent pixel turns white).
    for (int y = 0; y < out.height(); ++y) {
        std::uint8_t* row = out.scanLine(y);
        for (int x = 0; x < out.width(); ++x) {
            std::uint8_t* p = row + x * 4;
            p[0] = 255 - p[0];
            p[1] = 255 - p[1];
            p[2] = 255 - p[2];
            p[3] = 255;
        }
    }
    return out;
}

std::array<std::uint8_t, 256> stretchTable(int low, int high) {
    const long long spread = (long long)high - low;
    // Keeps the divisor at 1 or more. With low 50 and high 50 the table becomes a step: 50 maps to
    // 0 and 51 to 255.
    const long long d = spread >= 2 ? spread : 1;
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        // With low 50 and high 200, 125 gives 75 * 255 / 150 = 127. Inputs below low come out
        // negative and are set to 0 on the next line.
        const long long v = ((long long)i - low) * 255 / d; // truncates toward zero
        table[i] = v < 1 ? 0 : v >= 255 ? 255 : std::uint8_t(v);
    }
    return table;
}

QImage grayStretched(const QImage& image, const std::optional<QRectF>& statsRect, double lowPercent,
                     double highPercent, int minSpread) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return image;
    QImage pixels = working(image);
    if (pixels.isNull()) return image;
    if (pixels.constBits() == image.constBits()) pixels.detach(); // never write into the caller's pixels
    const int w = pixels.width();
    const int h = pixels.height();

    QRect stats(0, 0, w, h);
    if (statsRect) {
        const QRect r = clippedPixels(*statsRect, pixels.size());
        if (r.width() >= 1 && r.height() >= 1) stats = r;
    }
    std::array<long long, 256> histogram{};
    // QRect's bottom and right are the last row and column inside it, hence the inclusive loops.
    for (int y = stats.top(); y <= stats.bottom(); ++y) {
        const std::uint8_t* row = pixels.constScanLine(y);
        for (int x = stats.left(); x <= stats.right(); ++x)
            ++histogram[integerLuma(row + x * 4)];
    }
    long long total = 0;
    for (long long count : histogram)
        total += count;
    if (total < 1) return image;

    // Targets are pixel counts. For 1000 pixels at 5 and 95 percent, black is the first luma where
    // the running count reaches 50 and white the first where it reaches 950. At 0 percent the
    // target is 0, so black is luma 0 even if no pixel is that dark.
    const double lowTarget = double(total) * lowPercent / 100.0;
    const double highTarget = double(total) * highPercent / 100.0;
    std::optional<int> low;
    int high = 255;
    long long running = 0;
    for (int bin = 0; bin < 256; ++bin) {
        running += histogram[bin];
        if (!low && double(running) >= lowTarget) low = bin;
        if (double(running) >= highTarget) {
            high = bin;
            break;
        }
    }
    // Low is still unset if the high target was reached first, which happens when the high
    // percentage is below the low one.
    const int lo = low.value_or(0);
    // At least 1 is demanded even for a minimum of 0 or less, so a flat crop is not stretched and
    // the table gets high above low. The argument is returned because the working copy may have
    // lost its format.
    if (high - lo < std::max(minSpread, 1)) return image;

    const auto table = stretchTable(lo, high);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = pixels.scanLine(y);
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = row + x * 4;
            // The grey is looked up before the channels are overwritten, as it depends on all
            // three.
            const std::uint8_t g = table[integerLuma(p)];
            p[0] = p[1] = p[2] = g;
            p[3] = 255;
        }
    }
    return pixels;
}

std::optional<QImage> paddedWithEdgeColor(const QImage& image, int margin) {
    if (margin <= 0 || image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    // Summed in 64 bits so that a large margin cannot overflow before the limit is tested.
    const long long wideWidth = (long long)image.width() + 2LL * margin;
    if (wideWidth > 1 << 20) return std::nullopt; // no context that wide
    const QImage source = working(image);
    QImage out(int(wideWidth), source.height(), kFormat);
    if (out.isNull()) return std::nullopt;
    out.fill(Qt::transparent);

    // The colour of a column's middle pixel, opaque; white when it cannot
    // be read.
    const auto colorAt = [&](int x) -> std::array<std::uint8_t, 4> {
        // The middle row is height / 2 rounded down, so an image one row high uses row 0.
        const auto bytes = rgbaBytes(source, QRectF(x, source.height() / 2, 1, 1));
        if (!bytes || bytes->size() < 3) return {255, 255, 255, 255};
        return {(*bytes)[0], (*bytes)[1], (*bytes)[2], 255};
    };
    const auto left = colorAt(0);
    const auto right = colorAt(source.width() - 1);
    const qsizetype middleBytes = qsizetype(source.width()) * 4;
    for (int y = 0; y < out.height(); ++y) {
        std::uint8_t* row = out.scanLine(y);
        for (int x = 0; x < margin; ++x) {
            std::memcpy(row + x * 4, left.data(), 4);
            // With margin 10 and width 100, a row is 120 pixels: left margin 0 to 9, image 10 to
            // 109, right margin from 110, byte 440.
            std::memcpy(row + (qsizetype(margin) + source.width() + x) * 4, right.data(), 4);
        }
        // Drawn over a transparent middle, the image keeps its own pixels.
        std::memcpy(row + qsizetype(margin) * 4, source.constScanLine(y), middleBytes);
    }
    return out;
}

std::optional<QImage> ownCopy(const QImage& image) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return std::nullopt;
    // The buffers are compared below through constBits, which does not detach; bits() would
    // separate them first and hide the sharing.
    QImage out = working(image);
    if (out.isNull()) return std::nullopt;
    // A conversion already made fresh pixels; otherwise copy them now.
    if (out.constBits() == image.constBits()) out = out.copy();
    return out;
}

} // namespace ReadingOCR
