#include "Zephlet/Reading/PixelView.h"

#include <QColorSpace>

namespace ReadingOCR {

namespace {

bool srgbOrNone(const QImage& image) {
    const QColorSpace space = image.colorSpace();
    if (!space.isValid()) return true;
    static const QColorSpace srgb(QColorSpace::SRgb);
    return space == srgb;
}

} // namespace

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
