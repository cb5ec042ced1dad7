#include "Zephlet/Watch/ShiftEstimate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "Zephlet/Watch/FrameDiff.h"

std::optional<RowProfile> RowProfile::of(const BgraView& pixels) {
    if (!pixels.usable() || pixels.width < 8) return std::nullopt;
    // The change test's grid with a cell per pixel row and strip: sampled
    // every second pixel from each strip's first, one row per cell.
    auto values = FrameDiff::lumaGrid(pixels, 8, pixels.height, 2);
    if (!values) return std::nullopt;
    RowProfile p;
    p.rows = pixels.height;
    p.cols = 8;
    p.values = std::move(*values);
    return p;
}

namespace ShiftEstimate {

namespace {

// Rows compared over the active strips: alike while the summed absolute
// difference stays below the tolerance.
struct Rows {
    const std::vector<float>& a;
    const std::vector<float>& b;
    int cols;
    const std::vector<int>& active;
    float tolerance;

    bool alike(int ra, int rb) const {
        const float* x = a.data() + std::size_t(ra) * cols;
        const float* y = b.data() + std::size_t(rb) * cols;
        float sum = 0;
        for (int c : active) {
            sum += std::fabs(x[c] - y[c]);
            if (sum >= tolerance) return false;
        }
        return sum < tolerance;
    }
};

} // namespace

std::optional<Result> estimate(const RowProfile& previous, const RowProfile& current) {
    const int R = current.rows;
    const int C = current.cols;
    if (R < 3 || previous.rows != R || previous.cols != C || C < 1) return std::nullopt;
    const std::size_t n = std::size_t(R) * std::size_t(C);
    if (current.values.size() != n || previous.values.size() != n) return std::nullopt;
    const std::vector<float>& P = previous.values;
    const std::vector<float>& Q = current.values;

    std::vector<int> activity(C, 0);
    for (int r = 0; r < R; ++r)
        for (int c = 0; c < C; ++c)
            if (std::fabs(Q[std::size_t(r) * C + c] - P[std::size_t(r) * C + c]) >= 2.0f) ++activity[c];
    const int m = *std::max_element(activity.begin(), activity.end());
    if (m == 0) return std::nullopt;
    std::vector<int> active;
    for (int c = 0; c < C; ++c)
        if (float(activity[c]) >= 0.25f * float(m)) active.push_back(c);
    const float L = 3.0f * float(active.size());
    const Rows across{Q, P, C, active, L};
    const Rows within{Q, Q, C, active, L};

    std::vector<bool> unchanged(R);
    for (int r = 0; r < R; ++r)
        unchanged[r] = across.alike(r, r);

    std::vector<int> anchors;
    for (int r = 0; r < R; ++r) {
        if (unchanged[r] || active.empty()) continue;
        float lo = Q[std::size_t(r) * C + active.front()];
        float hi = lo;
        for (int c : active) {
            lo = std::min(lo, Q[std::size_t(r) * C + c]);
            hi = std::max(hi, Q[std::size_t(r) * C + c]);
        }
        if (hi - lo < 6.0f) continue;
        bool textured;
        if (r >= 1 && !within.alike(r, r - 1))
            textured = true;
        else
            textured = r + 1 < R && !within.alike(r, r + 1);
        if (textured) anchors.push_back(r);
    }
    if (anchors.size() < 8) return std::nullopt;

    const int reach = int(0.6 * R);
    int best = 0;
    int bestCount = -1;
    for (int s = -reach; s <= reach; ++s) {
        if (s == 0) continue;
        int count = 0;
        for (int a : anchors)
            if (a + s >= 0 && a + s < R && across.alike(a, a + s)) ++count;
        if (count > bestCount) {
            bestCount = count;
            best = s;
        }
    }
    if (bestCount < 8 || float(bestCount) < 0.5f * float(anchors.size())) return std::nullopt;

    std::vector<int> matched;
    int confirmed = 0;
    for (int a : anchors) {
        if (a + best < 0 || a + best >= R || !across.alike(a, a + best)) continue;
        matched.push_back(a);
        if (!unchanged[a + best]) ++confirmed;
    }
    if (float(confirmed) < 0.5f * float(matched.size())) return std::nullopt;

    Result out;
    out.dy = best;
    out.top = matched.front();
    out.bottom = matched.back() + 1;
    out.firstColumn = active.front();
    out.lastColumn = active.back();
    std::vector<bool> marks(R);
    for (int w = 0; w < R; ++w) {
        const bool explained = w + best >= 0 && w + best < R && across.alike(w, w + best);
        const bool matters = !unchanged[w] || (w >= out.top && w < out.bottom);
        marks[w] = !explained && matters;
    }
    out.residual = runs(marks, 4);
    return out;
}

Runs runs(const std::vector<bool>& flags, int joinGap) {
    Runs out;
    const int n = int(flags.size());
    int i = 0;
    while (i < n) {
        if (!flags[i]) {
            ++i;
            continue;
        }
        const int s = i;
        while (i < n && flags[i])
            ++i;
        if (!out.empty() && s - out.back().second <= joinGap)
            out.back().second = i;
        else
            out.emplace_back(s, i);
    }
    return out;
}

} // namespace ShiftEstimate
