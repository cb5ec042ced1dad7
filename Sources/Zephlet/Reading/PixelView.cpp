#include "Zephlet/Reading/PixelView.h"

#include <QColorSpace>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace ReadingOCR {

namespace {

bool srgbOrNone(const QImage& image) {
    const QColorSpace space = image.colorSpace();
    if (!space.isValid()) return true;
    static const QColorSpace srgb(QColorSpace::SRgb);
    return space == srgb;
}

// The distance test over whole 32-bit pixels, the channels taken out by
// shifts (bits from the word's low end), so that the compiler tests many
// pixels at once; a stretch of them is tested before the answer is looked
// at.
template <int RedShift, int GreenShift, int BlueShift>
bool anyFarther(const std::uint8_t* p, int count, const std::array<int, 3>& to, int tolerance) {
    constexpr int kStretch = 64;
    const int r = to[0], g = to[1], b = to[2];
    // A stretch of exactly the colour `to` (blank background, as captures
    // show it) is told by comparing whole words, cheaper than distances.
    const bool exact = tolerance >= 0 && r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255;
    const std::uint32_t channels = (0xFFu << RedShift) | (0xFFu << GreenShift) | (0xFFu << BlueShift);
    const std::uint32_t plain =
        exact ? (std::uint32_t(r) << RedShift) | (std::uint32_t(g) << GreenShift) | (std::uint32_t(b) << BlueShift) : 0;
    for (int i = 0; i < count; i += kStretch) {
        const int n = std::min(kStretch, count - i);
        const std::uint8_t* q = p + qsizetype(i) * 4;
        if (exact) {
            std::uint32_t differs = 0;
            for (int k = 0; k < n; ++k) {
                std::uint32_t w;
                std::memcpy(&w, q + qsizetype(k) * 4, 4);
                differs |= (w ^ plain) & channels;
            }
            if (differs == 0) continue;
        }
        int far = 0;
        for (int k = 0; k < n; ++k) {
            std::uint32_t w;
            std::memcpy(&w, q + qsizetype(k) * 4, 4);
            const int d = std::abs(int((w >> RedShift) & 0xFF) - r) + std::abs(int((w >> GreenShift) & 0xFF) - g) +
                          std::abs(int((w >> BlueShift) & 0xFF) - b);
            far |= d > tolerance;
        }
        if (far) return true;
    }
    return false;
}

// The shift of the byte at `offset` within a word read from memory.
constexpr int shiftOf(int offset) { return 8 * (Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? offset : 3 - offset); }

} // namespace

bool PixelView::anyFartherThan(const std::uint8_t* row, int x, int count, const std::array<int, 3>& to,
                               int tolerance) const {
    const std::uint8_t* p = row + qsizetype(x) * 4;
    if (m_offsets == std::array<int, 3>{0, 1, 2})
        return anyFarther<shiftOf(0), shiftOf(1), shiftOf(2)>(p, count, to, tolerance);
    if (m_offsets == std::array<int, 3>{2, 1, 0})
        return anyFarther<shiftOf(2), shiftOf(1), shiftOf(0)>(p, count, to, tolerance);
    if (m_offsets == std::array<int, 3>{1, 2, 3})
        return anyFarther<shiftOf(1), shiftOf(2), shiftOf(3)>(p, count, to, tolerance);
    for (int k = 0; k < count; ++k)
        if (distance(row, x + k, to) > tolerance) return true;
    return false;
}

PixelView::PixelView(const QImage& image) : PixelView(image, image.rect()) {}

PixelView::PixelView(const QImage& image, const QRect& wanted) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return;
    const QRect region = wanted & image.rect();
    if (region.isEmpty()) return;
    // 0xAARRGGBB words: in memory B, G, R, A on a little-endian machine.
    const bool word = Q_BYTE_ORDER == Q_LITTLE_ENDIAN;
    const std::array<int, 3> argbWord = word ? std::array<int, 3>{2, 1, 0} : std::array<int, 3>{1, 2, 3};
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32_Premultiplied:
        m_offsets = argbWord;
        m_shared = srgbOrNone(image);
        break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888_Premultiplied:
        m_offsets = {0, 1, 2};
        m_shared = srgbOrNone(image);
        break;
    default: m_shared = false; break;
    }
    QPoint corner = region.topLeft();
    if (m_shared) {
        m_image = image;
    } else {
        // Only the region is converted, never the whole image.
        const QImage part = region == image.rect() ? image : image.copy(region);
        m_image = part.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        if (!srgbOrNone(m_image)) m_image.convertToColorSpace(QColorSpace(QColorSpace::SRgb));
        m_offsets = {0, 1, 2};
        corner = QPoint(0, 0);
        if (m_image.isNull()) return;
    }
    m_stride = m_image.bytesPerLine();
    m_bits = m_image.constBits() + qsizetype(corner.y()) * m_stride + qsizetype(corner.x()) * 4;
    m_width = region.width();
    m_height = region.height();
}

} // namespace ReadingOCR
