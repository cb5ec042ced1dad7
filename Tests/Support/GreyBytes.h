#pragma once

#include <QImage>
#include <QSize>

#include <algorithm>
#include <cstdint>
#include <vector>

// Grey bytes of an image, one per pixel and row after row, as the reading
// engine hands them to the ink passes.
inline std::vector<std::uint8_t> greyOf(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::uint8_t> out(std::size_t(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), out.data() + std::size_t(y) * grey.width());
    return out;
}

inline std::uint8_t at(const std::vector<std::uint8_t>& grey, QSize size, int x, int y) {
    return grey[std::size_t(y) * size.width() + x];
}
