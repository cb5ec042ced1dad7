#include "Zephlet/Watch/FrameDiff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace FrameDiff {

namespace {

// The pixels of cell `index` of `count` along a side of `size` pixels, ends
// excluded: at least one, inside the picture. Neighbouring cells share
// pixels only when the side has fewer pixels than there are cells.
std::pair<long long, long long> band(long long size, int index, int count) {
    const long long a = std::min(size * index / count, size - 1);
    const long long b = std::min(size, std::max(size * (index + 1) / count, a + 1));
    return {a, b};
}

// The first column sampled in a cell on a row with `offset`: the offset
// in, or the cell's last column when it is narrower than that.
inline long long firstColumn(long long x0, long long x1, long long offset) { return std::min(x1 - 1, x0 + offset); }

// The summed lumas of pixels `x`, `x + step`, ... before `end` of a row.
using SpanSum = std::uint64_t (*)(const std::uint8_t* line, long long x, long long end, int step);

std::uint64_t spanSumPlain(const std::uint8_t* line, long long x, long long end, int step) {
    std::uint64_t sum = 0;
    for (; x < end; x += step)
        sum += unsigned(BgraView::lumaAt(line + qsizetype(x) * 4));
    return sum;
}

#if defined(__SSE2__)
// The lumas of four pixels B, G, R, x: each widened to 16 bits, madd gives
// 29 B + 150 G and 77 R as two 32-bit lanes, which are added.
inline __m128i luma4(__m128i four) {
    const __m128i weights = _mm_setr_epi16(29, 150, 77, 0, 29, 150, 77, 0);
    const __m128i zero = _mm_setzero_si128();
    const __m128 a = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(four, zero), weights));
    const __m128 b = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(four, zero), weights));
    const __m128i blueGreen = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    const __m128i red = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
    return _mm_srli_epi32(_mm_add_epi32(blueGreen, red), 8);
}

inline __m128i pixelAt(const std::uint8_t* p) {
    std::int32_t value = 0;
    std::memcpy(&value, p, sizeof value);
    return _mm_cvtsi32_si128(value);
}

// Pixels p, p + step, p + 2 step and p + 3 step in one register. Steps 1
// and 2 (`Step` as `step`) read the 4 or 8 pixels from p on; any other
// (`Step` 0) only those four.
template <int Step>
inline __m128i fourAt(const std::uint8_t* p, int step) {
    if constexpr (Step == 1) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    } else if constexpr (Step == 2) {
        const __m128 a = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
        const __m128 b = _mm_castsi128_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
        return _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    } else {
        const qsizetype s = qsizetype(step) * 4;
        const __m128i ab = _mm_unpacklo_epi32(pixelAt(p), pixelAt(p + s));
        const __m128i cd = _mm_unpacklo_epi32(pixelAt(p + 2 * s), pixelAt(p + 3 * s));
        return _mm_unpacklo_epi64(ab, cd);
    }
}

// Four sampled pixels at a time while all the pixels read lie before
// `end`, the rest one by one. A lane adds one luma (at most 255) per four
// sampled pixels, so rows up to 2^24 pixels fit its 32 bits.
template <int Step>
std::uint64_t spanSumFour(const std::uint8_t* line, long long x, long long end, int step) {
    __m128i lanes = _mm_setzero_si128();
    const long long ahead = 4LL * step;
    for (; x + ahead <= end; x += ahead)
        lanes = _mm_add_epi32(lanes, luma4(fourAt<Step>(line + qsizetype(x) * 4, step)));
    alignas(16) std::uint32_t four[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(four), lanes);
    return std::uint64_t(four[0]) + four[1] + four[2] + four[3] + spanSumPlain(line, x, end, step);
}
#endif

SpanSum spanSumFor(int step, long long width) {
#if defined(__SSE2__)
    if (width <= (1LL << 24)) {
        if (step == 1) return &spanSumFour<1>;
        if (step == 2) return &spanSumFour<2>;
        return &spanSumFour<0>;
    }
#else
    (void)width;
#endif
    (void)step;
    return &spanSumPlain;
}

} // namespace

std::optional<std::vector<float>> lumaGrid(const BgraView& pixels, int cols, int rows, int step) {
    if (step < 1 || rows < 1 || cols < 1 || !pixels.usable()) return std::nullopt;
    const long long w = pixels.width;
    const long long h = pixels.height;
    std::vector<long long> x0(std::size_t(cols), 0);
    std::vector<long long> x1(std::size_t(cols), 0);
    for (int c = 0; c < cols; ++c)
        std::tie(x0[std::size_t(c)], x1[std::size_t(c)]) = band(w, c, cols);
    const SpanSum spanSum = spanSumFor(step, w);
    std::vector<std::uint64_t> sums(std::size_t(cols), 0);
    std::vector<std::uint64_t> counts(std::size_t(cols), 0);
    std::vector<float> grid(std::size_t(cols) * std::size_t(rows), 0.0f);
    // Row by row through the picture, each row's cells in turn: memory is
    // read in order.
    for (int r = 0; r < rows; ++r) {
        const auto [y0, y1] = band(h, r, rows);
        std::fill(sums.begin(), sums.end(), 0);
        std::fill(counts.begin(), counts.end(), 0);
        int sampled = 0;
        for (long long y = y0; y < y1; y += step, ++sampled) {
            const std::uint8_t* line = pixels.row(int(y));
            const long long offset = (sampled % 2 == 1) ? step / 2 : 0;
            for (std::size_t c = 0; c < std::size_t(cols); ++c) {
                const long long x = firstColumn(x0[c], x1[c], offset);
                sums[c] += spanSum(line, x, x1[c], step);
                counts[c] += std::uint64_t((x1[c] - x + step - 1) / step);
            }
        }
        float* out = grid.data() + std::size_t(r) * std::size_t(cols);
        for (std::size_t c = 0; c < std::size_t(cols); ++c)
            out[c] = counts[c] ? float(sums[c]) / float(counts[c]) : 0.0f;
    }
    return grid;
}

QList<QRectF> changedRects(const std::vector<float>* previous, const std::vector<float>& current, int pixelWidth,
                           int pixelHeight, double scale, int cols, int rows, float threshold) {
    if (cols < 1 || rows < 1 || current.size() != std::size_t(cols) * std::size_t(rows) || pixelWidth <= 0 ||
        pixelHeight <= 0 || !(scale > 0))
        return {};
    if (!previous || previous->size() != current.size())
        return {QRectF(0, 0, pixelWidth / scale, pixelHeight / scale)};
    std::vector<bool> changed(current.size());
    bool any = false;
    for (std::size_t i = 0; i < current.size(); ++i) {
        changed[i] = std::fabs((*previous)[i] - current[i]) >= threshold;
        any = any || changed[i];
    }
    if (!any) return {};
    QList<GridBox> boxes = mergedBoxes(changed, cols, rows);
    if (boxes.size() > 48) {
        GridBox all = boxes.first();
        for (const GridBox& b : boxes) {
            all.c0 = std::min(all.c0, b.c0);
            all.c1 = std::max(all.c1, b.c1);
            all.r0 = std::min(all.r0, b.r0);
            all.r1 = std::max(all.r1, b.r1);
        }
        boxes = {all};
    }
    QList<QRectF> out;
    out.reserve(boxes.size());
    const long long w = pixelWidth;
    const long long h = pixelHeight;
    for (const GridBox& b : boxes) {
        const long long x0 = w * b.c0 / cols;
        const long long x1 = w * b.c1 / cols;
        const long long y0 = h * b.r0 / rows;
        const long long y1 = h * b.r1 / rows;
        out.append(QRectF(x0 / scale, y0 / scale, (x1 - x0) / scale, (y1 - y0) / scale));
    }
    return out;
}

QList<GridBox> mergedBoxes(const std::vector<bool>& changed, int cols, int rows) {
    if (cols < 1 || rows < 1 || changed.size() != std::size_t(cols) * std::size_t(rows)) return {};
    QList<GridBox> open;
    QList<GridBox> closed;
    for (int row = 0; row < rows; ++row) {
        QList<GridBox> next;
        int c = 0;
        while (c < cols) {
            if (!changed[std::size_t(row) * cols + c]) {
                ++c;
                continue;
            }
            const int a = c;
            while (c < cols && changed[std::size_t(row) * cols + c])
                ++c;
            const int b = c;
            const auto it = std::find_if(open.begin(), open.end(),
                                         [&](const GridBox& box) { return box.c0 == a && box.c1 == b; });
            if (it != open.end()) {
                GridBox carried = *it;
                open.erase(it);
                carried.r1 = row + 1;
                next.append(carried);
            } else {
                next.append(GridBox{a, b, row, row + 1});
            }
        }
        closed.append(open);
        open = next;
    }
    closed.append(open);
    std::stable_sort(closed.begin(), closed.end(), [](const GridBox& x, const GridBox& y) {
        return x.r0 != y.r0 ? x.r0 < y.r0 : x.c0 < y.c0;
    });
    return closed;
}

} // namespace FrameDiff

bool FrameDiffState::peek(const std::vector<float>& grid, int pixelWidth, int pixelHeight) const {
    if (!previous || !size) return true;
    if (*size != QSize(pixelWidth, pixelHeight)) return true;
    if (previous->size() != grid.size()) return true;
    for (std::size_t i = 0; i < grid.size(); ++i)
        if (std::fabs((*previous)[i] - grid[i]) >= 2.0f) return true;
    return false;
}
