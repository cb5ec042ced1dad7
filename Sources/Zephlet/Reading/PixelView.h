#pragma once

#include <QImage>

#include <array>
#include <cstdint>

namespace ReadingOCR {

// A look at an image's pixels where they lie, for scans that read a few
// rows or small regions of a large capture: RgbaBytes copies and converts
// every region it is asked for, which over many small reads of one
// capture costs more than the scans themselves. The values read are those
// RgbaBytes gives (sRGB, premultiplied red, green, blue). The image is
// shared, never copied, when its pixels are 32-bit, opaque or premultiplied,
// and sRGB or without a colour space, as captures are; any other image is
// converted once, whole. Any thread; the view keeps the image alive.
class PixelView {
public:
    explicit PixelView(const QImage& image);
    // The view of `region` alone (pixels, clipped to the image; columns and
    // rows counted from its corner); an image that cannot be shared has
    // only that region converted.
    PixelView(const QImage& image, const QRect& region);

    bool isNull() const { return m_width <= 0 || m_height <= 0; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    // The first byte of row y (0 <= y < height); pixels are 4 bytes apart.
    const std::uint8_t* row(int y) const { return m_bits + qsizetype(y) * m_stride; }
    // Where red, green and blue sit within a pixel's 4 bytes.
    int red() const { return m_offsets[0]; }
    int green() const { return m_offsets[1]; }
    int blue() const { return m_offsets[2]; }
    // Red, green and blue of column x in a row from row().
    std::array<std::uint8_t, 3> rgb(const std::uint8_t* row, int x) const {
        const std::uint8_t* p = row + qsizetype(x) * 4;
        return {p[m_offsets[0]], p[m_offsets[1]], p[m_offsets[2]]};
    }
    // The sum of the absolute differences of red, green and blue from
    // `to` (three channels), as PixelRules::colorDistance reads it.
    int distance(const std::uint8_t* row, int x, const std::array<int, 3>& to) const {
        const std::uint8_t* p = row + qsizetype(x) * 4;
        return std::abs(int(p[m_offsets[0]]) - to[0]) + std::abs(int(p[m_offsets[1]]) - to[1]) +
               std::abs(int(p[m_offsets[2]]) - to[2]);
    }
    // Whether any of the `count` pixels from column x of a row from row()
    // lies farther than `tolerance` from `to` by distance(). Rows of blank
    // background are read whole, so this reads a stretch of pixels at a
    // time instead of stopping at each one.
    bool anyFartherThan(const std::uint8_t* row, int x, int count, const std::array<int, 3>& to, int tolerance) const;
    // Whether the image's own pixels are read (no conversion was needed).
    bool shared() const { return m_shared; }

private:
    QImage m_image;
    const std::uint8_t* m_bits = nullptr;
    qsizetype m_stride = 0;
    int m_width = 0;
    int m_height = 0;
    std::array<int, 3> m_offsets{0, 1, 2};
    bool m_shared = false;
};

} // namespace ReadingOCR
