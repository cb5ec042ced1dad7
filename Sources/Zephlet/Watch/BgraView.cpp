#include "Zephlet/Watch/BgraView.h"

#include <cstring>

#include "Zephlet/Watch/FramePicture.h"

BgraView BgraView::of(const QImage& image, QImage& keep) {
    if (image.isNull()) return {};
    if (image.format() == QImage::Format_RGB32 || image.format() == QImage::Format_ARGB32)
        keep = image;
    else
        keep = image.convertToFormat(QImage::Format_RGB32);
    if (keep.isNull()) return {};
    return {keep.constBits(), keep.width(), keep.height(), keep.bytesPerLine()};
}

QImage BgraView::copy(const QRect& rect) const {
    if (!usable()) return {};
    const QRect r = rect.intersected(QRect(0, 0, width, height));
    if (r.isEmpty()) return {};
    // A whole window's picture is large: memory that is quick to fault in.
    QImage out = FramePicture::blank(r.width(), r.height());
    if (out.isNull()) return {};
    for (int y = 0; y < r.height(); ++y) {
        const auto* src = reinterpret_cast<const std::uint8_t*>(row(r.y() + y)) + qsizetype(r.x()) * 4;
        auto* dst = reinterpret_cast<std::uint32_t*>(out.scanLine(y));
        // Byte-wise loads keep an unaligned capture buffer legal; the
        // fourth byte is replaced, not read.
        for (int x = 0; x < r.width(); ++x) {
            std::uint32_t v;
            std::memcpy(&v, src + qsizetype(x) * 4, 4);
            dst[x] = v | 0xff000000u;
        }
    }
    return out;
}
