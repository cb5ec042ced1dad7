/*
 * Splits a line into runs of ink by marking the inked columns of its middle band and walking them
 * from left to right.
 */
#include "Zephlet/Reading/InkPieces.h"

#include <vector>

#include "Foundation/Geometry.h"
#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Reading/PixelRules.h"

namespace ReadingLayout {

std::optional<QList<XRange>> inkPieces(const QImage& image, const QRectF& line, double minGap) {
    // The negation also refuses NaN.
    if (!(minGap > 0)) return std::nullopt;
    const QRectF middle(line.x(), line.y() + 0.15 * line.height(), line.width(), 0.7 * line.height());
    const auto band = Geometry::pixelRegion(middle, image.size());
    if (!band || band->width() < 2 || band->height() < 1) return std::nullopt;
    const auto bytes = ReadingOCR::rgbaBytes(image, QRectF(*band));
    if (!bytes) return std::nullopt;
    const int w = bytes->width();
    const int h = bytes->height();
    const int background = PixelRules::backgroundLuma(*bytes);
    std::vector<bool> ink(w, false);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h && !ink[x]; ++y)
            ink[x] = PixelRules::isInk(ReadingOCR::integerLuma(bytes->pixel(x, y)), background);

    QList<XRange> pieces;
    std::optional<int> first;
    int last = -1;
    for (int x = 0; x < w; ++x) {
        if (!ink[x]) continue;
        if (!first) {
            first = x;
        } else if (x - last - 1 >= minGap) {
            // The range ends one past the last inked column. With minGap 4, ink in columns 0 to 9
            // and again from 14 leaves 14 - 9 - 1 = 4 blanks, so the first piece closes as 0 to
            // 10, plus the band's x.
            pieces.append({double(band->x() + *first), double(band->x() + last + 1)});
            first = x;
        }
        last = x;
    }
    // The last piece has no gap after it to close it.
    if (first) pieces.append({double(band->x() + *first), double(band->x() + last + 1)});
    if (pieces.size() < 2) return std::nullopt;
    return pieces;
}

} // namespace ReadingLayout
