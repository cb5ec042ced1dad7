#pragma once

#include <QImage>
#include <QRectF>

#include <array>
#include <cstdint>
#include <optional>

// Pixels of an image as the reading, watch and capture code read them, and
// the image operations every reading path shares. Stateless; any thread.
namespace ReadingOCR {

// The pixels of an image or of a region of it, in one fixed layout that
// every reader indexes the same way: sRGB, 4 bytes a pixel in memory order
// R, G, B, A, alpha premultiplied, rows top first with no padding (stride
// exactly width x 4), so the pixel in column x, row y (counted down from the
// region's top) starts at byte (y x width + x) x 4. Fully transparent
// pixels read 0, 0, 0, 0.
class RgbaBytes {
public:
    explicit RgbaBytes(QImage pixels) : m_pixels(std::move(pixels)) {}
    int width() const { return m_pixels.width(); }
    int height() const { return m_pixels.height(); }
    // width x height x 4 bytes.
    qsizetype size() const { return qsizetype(width()) * height() * 4; }
    const std::uint8_t* data() const { return m_pixels.constBits(); }
    std::uint8_t operator[](qsizetype index) const { return data()[index]; }
    // The first byte of the pixel in column x, row y.
    const std::uint8_t* pixel(int x, int y) const { return data() + (qsizetype(y) * width() + x) * 4; }

private:
    // Format_RGBA8888_Premultiplied, sRGB: 32-bit pixels, so a row is
    // exactly width x 4 bytes.
    QImage m_pixels;
};

// Luma, the brightness measure of every pixel scan: (77 R + 150 G + 29 B)
// / 256 over the stored (premultiplied) channels; white is exactly 255.
inline double luma(const std::uint8_t* rgba) { return (77.0 * rgba[0] + 150.0 * rgba[1] + 29.0 * rgba[2]) / 256.0; }
inline int integerLuma(const std::uint8_t* rgba) { return (77 * rgba[0] + 150 * rgba[1] + 29 * rgba[2]) >> 8; }

// The pixels of the image, or of `region` (pixels, origin top left, y
// down) rounded outward to whole pixels and clipped to the image. Nothing
// when the image or the clipped region is empty.
std::optional<RgbaBytes> rgbaBytes(const QImage& image, const std::optional<QRectF>& region = std::nullopt);

// The image drawn over white, as the recogniser sees it: the image itself
// when every pixel is opaque. Judging or measuring an image with
// transparent pixels as stored would read them as black.
QImage overWhite(const QImage& image);

// The median luma (0 to 255) of the image over white, scaled to a 96 x 64
// thumbnail, so it costs the same for every image size. Nothing for an
// empty image.
std::optional<double> medianLuma(const QImage& image);

// The image with every channel turned into 255 minus its premultiplied
// value, opaque: light text on dark becomes dark text on light. Nothing for
// an empty image.
std::optional<QImage> invertedImage(const QImage& image);

// Maps an integer luma onto an output grey: low and below to 0, high and
// above to 255, linear between (a spread under 2 divides by 1).
std::array<std::uint8_t, 256> stretchTable(int low, int high);

// A percentile contrast stretch to grey: the lumas at `lowPercent` and
// `highPercent` of the histogram of `statsRect` (pixels, origin top left;
// the whole image when absent or when it misses the image) become black
// and white, and every pixel of the whole image is mapped through
// stretchTable, grey and opaque. A crop whose spread is under `minSpread`
// comes back unchanged, colours kept; so does an empty image.
QImage grayStretched(const QImage& image, const std::optional<QRectF>& statsRect, double lowPercent,
                     double highPercent, int minSpread);

// The image widened by `margin` pixels on each side, filled with the colour
// of its own left and right edge (the pixel in the middle row), so that a
// recogniser sees a quiet margin rather than a cut. Nothing for a margin of
// 0 or less or an empty image.
std::optional<QImage> paddedWithEdgeColor(const QImage& image, int margin);

// A copy of the image in fresh memory, sharing no pixels with the image it
// was cut from. Nothing for an empty image.
std::optional<QImage> ownCopy(const QImage& image);

} // namespace ReadingOCR
