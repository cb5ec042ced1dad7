/*
 * Judges what a picture's background is and how far apart two colours are. The background comes
 * from the luma of every pixel, gathered in a histogram and read off at its median, so it stays a
 * background value while ink covers less than half of the pixels.
 */
#include "Zephlet/Reading/PixelRules.h"

#include <algorithm>
#include <cstdlib>

namespace PixelRules {

int Histogram::median() const {
    long long running = 0;
    for (int k = 0; k < 256; ++k) {
        running += bins[k];
        // Doubling avoids halving an odd count: of 3 samples, the second decides (2 x 2 >= 3).
        if (2 * running >= count) return k;
    }
    return 255;
}

int backgroundLuma(const ReadingOCR::RgbaBytes& bytes) {
    Histogram histogram;
    for (int y = 0; y < bytes.height(); ++y)
        for (int x = 0; x < bytes.width(); ++x)
            histogram.add(ReadingOCR::integerLuma(bytes.pixel(x, y)));
    return histogram.median();
}

int colorDistance(const Color& a, const Color& b) {
    if (a.isEmpty() || b.isEmpty()) return 0;
    const qsizetype n = std::min<qsizetype>({a.size(), b.size(), 3});
    int sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum;
}

int colorDistance(const std::uint8_t* rgba, const Color& b) {
    const qsizetype n = std::min<qsizetype>(b.size(), 3);
    int sum = 0;
    for (qsizetype i = 0; i < n; ++i)
        sum += std::abs(int(rgba[i]) - int(b[i]));
    return sum;
}

} // namespace PixelRules
