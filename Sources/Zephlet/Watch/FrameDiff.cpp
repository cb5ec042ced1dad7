#include "Zephlet/Watch/FrameDiff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace FrameDiff {

namespace {

// Integer luma of the pixel at `p`, as BgraView::luma.
inline unsigned lumaAt(const std::uint8_t* p) { return (77u * p[2] + 150u * p[1] + 29u * p[0]) >> 8; }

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

// Sums, per cell of one grid row, the sampled pixels' lumas and how many
// there were; a pointer walk along each sampled row. Works for any sizes.
void sumRowByCells(const BgraView& pixels, long long y0, long long y1, int step, const std::vector<long long>& x0,
                   const std::vector<long long>& x1, std::vector<std::uint64_t>& sums,
                   std::vector<std::uint64_t>& counts) {
    std::fill(sums.begin(), sums.end(), 0);
    std::fill(counts.begin(), counts.end(), 0);
    const std::size_t cols = x0.size();
    const qsizetype stride = qsizetype(step) * 4;
    int sampled = 0;
    for (long long y = y0; y < y1; y += step, ++sampled) {
        const std::uint8_t* line = pixels.row(int(y));
        const long long offset = (sampled % 2 == 1) ? step / 2 : 0;
        for (std::size_t c = 0; c < cols; ++c) {
            const std::uint8_t* p = line + qsizetype(firstColumn(x0[c], x1[c], offset)) * 4;
            const std::uint8_t* end = line + qsizetype(x1[c]) * 4;
            std::uint64_t sum = 0;
            std::uint64_t count = 0;
            for (; p < end; p += stride) {
                sum += lumaAt(p);
                ++count;
            }
            sums[c] += sum;
            counts[c] += count;
        }
    }
}

#if defined(__SSE2__)
// The same sums with the lumas of whole rows computed four pixels at a
// time: each sampled row adds its lumas, masked to the pixels its parity
// samples, into one running total per pixel column, which the cells then
// add up. Needs cells that do not share pixel columns (the picture at
// least as wide as the grid) and totals that fit 32 bits. Reads every pixel
// of a sampled row, so it only pays off for small steps.
class MaskedRows {
public:
    MaskedRows(const BgraView& pixels, int step, const std::vector<long long>& x0, const std::vector<long long>& x1)
        : m_pixels(pixels), m_step(step), m_width(pixels.width), m_x0(x0), m_x1(x1),
          m_mask(2 * std::size_t(m_width), 0), m_total(std::size_t(m_width), 0), m_perRow(2 * x0.size(), 0) {
        const std::size_t cols = x0.size();
        for (int parity = 0; parity < 2; ++parity) {
            const long long offset = parity == 1 ? step / 2 : 0;
            std::uint32_t* mask = m_mask.data() + std::size_t(parity) * std::size_t(m_width);
            for (std::size_t c = 0; c < cols; ++c)
                for (long long x = firstColumn(x0[c], x1[c], offset); x < x1[c]; x += step) {
                    mask[x] = ~0u;
                    ++m_perRow[std::size_t(parity) * cols + c];
                }
        }
    }

    void sum(long long y0, long long y1, std::vector<std::uint64_t>& sums, std::vector<std::uint64_t>& counts) {
        std::fill(m_total.begin(), m_total.end(), 0);
        std::uint64_t rowsOf[2] = {0, 0};
        int sampled = 0;
        for (long long y = y0; y < y1; y += m_step, ++sampled) {
            const int parity = sampled % 2;
            ++rowsOf[parity];
            addRow(m_pixels.row(int(y)), m_mask.data() + std::size_t(parity) * std::size_t(m_width));
        }
        const std::size_t cols = m_x0.size();
        for (std::size_t c = 0; c < cols; ++c) {
            std::uint64_t sum = 0;
            for (long long x = m_x0[c]; x < m_x1[c]; ++x)
                sum += m_total[std::size_t(x)];
            sums[c] = sum;
            counts[c] = rowsOf[0] * m_perRow[c] + rowsOf[1] * m_perRow[cols + c];
        }
    }

private:
    void addRow(const std::uint8_t* line, const std::uint32_t* mask) {
        // Per pixel B, G, R, x widened to 16 bits; madd gives 29 B + 150 G
        // and 77 R as two 32-bit lanes, added below.
        const __m128i weights = _mm_setr_epi16(29, 150, 77, 0, 29, 150, 77, 0);
        const __m128i zero = _mm_setzero_si128();
        std::uint32_t* total = m_total.data();
        const int whole = m_width & ~3;
        int x = 0;
        for (; x < whole; x += 4) {
            const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + qsizetype(x) * 4));
            const __m128 a = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpacklo_epi8(four, zero), weights));
            const __m128 b = _mm_castsi128_ps(_mm_madd_epi16(_mm_unpackhi_epi8(four, zero), weights));
            const __m128i blueGreen = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
            const __m128i red = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
            const __m128i luma = _mm_srli_epi32(_mm_add_epi32(blueGreen, red), 8);
            const __m128i kept = _mm_and_si128(luma, _mm_loadu_si128(reinterpret_cast<const __m128i*>(mask + x)));
            __m128i* to = reinterpret_cast<__m128i*>(total + x);
            _mm_storeu_si128(to, _mm_add_epi32(_mm_loadu_si128(to), kept));
        }
        for (; x < m_width; ++x)
            total[x] += lumaAt(line + qsizetype(x) * 4) & mask[x];
    }

    const BgraView& m_pixels;
    int m_step;
    int m_width;
    const std::vector<long long>& m_x0;
    const std::vector<long long>& m_x1;
    std::vector<std::uint32_t> m_mask;     // per parity, per pixel column: sampled or not
    std::vector<std::uint32_t> m_total;    // per pixel column, over one grid row
    std::vector<std::uint64_t> m_perRow;   // per parity, per cell: pixels a sampled row gives
};
#endif

} // namespace

std::optional<std::vector<float>> lumaGrid(const BgraView& pixels, int cols, int rows, int step) {
    if (step < 1 || rows < 1 || cols < 1 || !pixels.usable()) return std::nullopt;
    const long long w = pixels.width;
    const long long h = pixels.height;
    std::vector<long long> x0(std::size_t(cols), 0);
    std::vector<long long> x1(std::size_t(cols), 0);
    for (int c = 0; c < cols; ++c)
        std::tie(x0[std::size_t(c)], x1[std::size_t(c)]) = band(w, c, cols);
    std::vector<std::uint64_t> sums(std::size_t(cols), 0);
    std::vector<std::uint64_t> counts(std::size_t(cols), 0);
    std::vector<float> grid(std::size_t(cols) * std::size_t(rows), 0.0f);
#if defined(__SSE2__)
    // 255 per sampled row must fit a 32-bit total over a cell's rows.
    std::optional<MaskedRows> masked;
    if (step <= 3 && w >= cols && h / rows + 1 <= (1LL << 24)) masked.emplace(pixels, step, x0, x1);
#endif
    for (int r = 0; r < rows; ++r) {
        const auto [y0, y1] = band(h, r, rows);
#if defined(__SSE2__)
        if (masked)
            masked->sum(y0, y1, sums, counts);
        else
#endif
            sumRowByCells(pixels, y0, y1, step, x0, x1, sums, counts);
        float* out = grid.data() + std::size_t(r) * std::size_t(cols);
        for (int c = 0; c < cols; ++c) {
            const std::size_t i = std::size_t(c);
            out[c] = counts[i] ? float(sums[i]) / float(counts[i]) : 0.0f;
        }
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
