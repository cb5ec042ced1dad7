/*
 * Cuts a rectangle in points out of an image, samples it in gray and judges from two such
 * samplings whether the content stayed the same. Samplings of different dimensions, or with too
 * few pixels, come back neither comparable nor same.
 */
#include "Zephlet/Watch/PipelineSame.h"

#include <algorithm>
#include <cstdlib>

#include "Foundation/Geometry.h"

namespace PipelineSame {

std::optional<QRect> pixelRect(const QRectF& rect, const QImage& image, double scale) {
    if (image.isNull() || !(scale > 0)) return std::nullopt;
    const QRectF r = rect.normalized();
    const auto region =
        Geometry::pixelRegion(QRectF(r.x() * scale, r.y() * scale, r.width() * scale, r.height() * scale), image.size());
    if (!region || region->width() < 2 || region->height() < 2) return std::nullopt;
    return region;
}

std::optional<ResizeCarry::Gray> grayAt(const QImage& image, const QRectF& rect, double scale, int every) {
    const auto pixels = pixelRect(rect, image, scale);
    if (!pixels) return std::nullopt;
    const QImage crop = image.copy(*pixels);
    if (crop.isNull()) return std::nullopt;
    return ResizeCarry::gray(crop, every);
}

Comparison compare(const ResizeCarry::Gray& old, const ResizeCarry::Gray& now) {
    Comparison out;
    const std::size_t n = std::size_t(std::max(0, old.width)) * std::size_t(std::max(0, old.height));
    if (old.width != now.width || old.height != now.height || n == 0 || old.pixels.size() < n ||
        now.pixels.size() < n)
        return out;
    out.comparable = true;
    const auto [lo, hi] = std::minmax_element(old.pixels.begin(), old.pixels.begin() + std::ptrdiff_t(n));
    const int contrast = int(*hi) - int(*lo);
    // Half the old sampling's contrast: 100 gives 50, while a nearly flat area of 15 or less uses
    // 8.
    const int threshold = contrast > 15 ? contrast / 2 : 8;
    long long sum = 0;
    int largest = 0;
    int over = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = std::abs(int(old.pixels[i]) - int(now.pixels[i]));
        sum += d;
        largest = std::max(largest, d);
        if (d >= threshold) ++over;
        if (d > 40) ++out.big;
    }
    out.mean = double(sum) / double(n);
    const int allowed = contrast > 71 ? 24 : contrast / 3;
    // Fewer than three samples may reach the threshold. Beyond that, a mean of at most 1 tolerates
    // two differences above 40; otherwise the largest must stay within the allowance, 20 at
    // contrast 60 and 24 from 72 up.
    out.same = over < 3 && ((out.mean <= 1 && out.big < 3) || (out.big == 0 && largest <= allowed));
    return out;
}

} // namespace PipelineSame
