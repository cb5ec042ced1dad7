#pragma once

#include <QList>
#include <QRectF>

#include <array>
#include <cstdint>
#include <optional>

#include "Zephlet/Reading/ImagePreparation.h"

// The pixel rules every ink and colour measure shares: 256-bin histograms
// and their median, the ink test, colour distance. Stateless.
namespace PixelRules {

// A colour as the measures give it: red, green, blue bytes.
using Color = QList<std::uint8_t>;

// The ink threshold: a luma this far or less from the background is not ink.
constexpr int kInkDifference = 48;

struct Histogram {
    std::array<long long, 256> bins{};
    long long count = 0;
    void add(int value) {
        ++bins[value];
        ++count;
    }
    // The smallest bin k with 2 x (samples in 0...k) >= count (0 for an
    // empty histogram: callers that care check `count` first).
    int median() const;
};

inline bool isInk(int luma, int background) {
    return luma - background > kInkDifference || background - luma > kInkDifference;
}

// The median luma of all pixels of `bytes`.
int backgroundLuma(const ReadingOCR::RgbaBytes& bytes);

// The sum of the absolute channel differences over the channels both
// colours have (at most three); 0 when either is empty.
int colorDistance(const Color& a, const Color& b);
int colorDistance(const std::uint8_t* rgba, const Color& b);

} // namespace PixelRules
