#include "Zephlet/Watch/FrameDiff.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace FrameDiff {

std::optional<std::vector<float>> lumaGrid(const BgraView& pixels, int cols, int rows, int step) {
    if (step < 1 || rows < 1 || cols < 1 || !pixels.usable()) return std::nullopt;
    const long long w = pixels.width;
    const long long h = pixels.height;
    std::vector<float> grid(std::size_t(cols) * std::size_t(rows), 0.0f);
    for (int r = 0; r < rows; ++r) {
        const long long y0 = std::min(h * r / rows, h - 1);
        const long long y1 = std::min(h, std::max(h * (r + 1) / rows, y0 + 1));
        for (int c = 0; c < cols; ++c) {
            const long long x0 = std::min(w * c / cols, w - 1);
            const long long x1 = std::min(w, std::max(w * (c + 1) / cols, x0 + 1));
            std::int64_t sum = 0;
            std::int64_t count = 0;
            int sampled = 0;
            for (long long y = y0; y < y1; y += step, ++sampled) {
                const long long offset = (sampled % 2 == 1) ? step / 2 : 0;
                for (long long x = std::min(x1 - 1, x0 + offset); x < x1; x += step) {
                    sum += pixels.luma(int(x), int(y));
                    ++count;
                }
            }
            grid[std::size_t(r) * cols + c] = count ? float(sum) / float(count) : 0.0f;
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
