#include "Zephlet/Reading/InkPieces.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "Zephlet/Reading/ImagePreparation.h"

namespace ReadingLayout {

std::optional<QList<XRange>> inkPieces(const QImage& image, const QRectF& line, double minGap) {
    const QRectF middle(line.x(), line.y() + 0.15 * line.height(), line.width(), 0.7 * line.height());
    if (!(minGap > 0) || !std::isfinite(middle.x()) || !std::isfinite(middle.y()) || !std::isfinite(middle.width()) ||
        !std::isfinite(middle.height()) || middle.width() <= 0 || middle.height() <= 0)
        return std::nullopt;
    // Made integral outward, then clipped to the image.
    const double left = std::max(0.0, std::floor(middle.left()));
    const double top = std::max(0.0, std::floor(middle.top()));
    const double right = std::min(double(image.width()), std::ceil(middle.right()));
    const double bottom = std::min(double(image.height()), std::ceil(middle.bottom()));
    if (right - left < 2 || bottom - top < 1) return std::nullopt;
    const QRect band(int(left), int(top), int(right - left), int(bottom - top));
    const auto bytes = ReadingOCR::rgbaBytes(image, QRectF(band));
    if (!bytes) return std::nullopt;
    const int w = bytes->width();
    const int h = bytes->height();

    std::array<long long, 256> histogram{};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ++histogram[ReadingOCR::integerLuma(bytes->pixel(x, y))];
    const long long n = (long long)w * h;
    int background = 255;
    long long running = 0;
    for (int k = 0; k < 256; ++k) {
        running += histogram[k];
        if (2 * running >= n) {
            background = k;
            break;
        }
    }
    std::vector<bool> ink(w, false);
    for (int x = 0; x < w; ++x)
        for (int y = 0; y < h && !ink[x]; ++y)
            ink[x] = std::abs(ReadingOCR::integerLuma(bytes->pixel(x, y)) - background) > 48;

    QList<XRange> pieces;
    std::optional<int> first;
    int last = -1;
    for (int x = 0; x < w; ++x) {
        if (!ink[x]) continue;
        if (!first) {
            first = x;
        } else if (x - last - 1 >= minGap) {
            pieces.append({double(band.x() + *first), double(band.x() + last + 1)});
            first = x;
        }
        last = x;
    }
    if (first) pieces.append({double(band.x() + *first), double(band.x() + last + 1)});
    if (pieces.size() < 2) return std::nullopt;
    return pieces;
}

} // namespace ReadingLayout
