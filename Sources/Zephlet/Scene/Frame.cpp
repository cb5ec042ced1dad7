/*
 * Tells where a rectangle ends up after part of a frame has moved vertically by `dy`, and whether
 * a pixel buffer is practically all dark or all bright. `movedBy` sends a rectangle through
 * several shifts, each starting from the previous result, so their order matters.
 */
#include "Zephlet/Scene/Frame.h"

#include <algorithm>

FrameShift FrameShift::widened(const std::optional<QRectF>& area, const QSizeF& frameSize) const {
    if (!area) return *this;
    const QRectF a = area->normalized();
    // The moved region together with where it came from.
    const double upper = std::min(top, top + dy);
    const double lower = std::max(bottom, bottom + dy);
    if (!(a.bottom() > upper && a.top() < lower)) return *this;
    FrameShift out = *this;
    // An edge within 8 of the frame's own edge sets no limit.
    if (a.top() > 8) out.areaTop = a.top();
    if (a.bottom() < frameSize.height() - 8) out.areaBottom = a.bottom();
    return out;
}

std::optional<QRectF> FrameShift::moved(const QRectF& rect, double slack) const {
    const QRectF r = rect.normalized();
    const QPointF centre = r.center();
    // Membership is decided by the centre; a rectangle outside the region comes back unchanged.
    if (centre.x() < left || !(centre.x() < right)) return rect;
    const double upper = areaTop.value_or(std::min(top, top + dy));
    if (centre.y() < upper) return rect;
    const double lower = areaBottom.value_or(std::max(bottom, bottom + dy));
    if (!(centre.y() < lower)) return rect;
    const QRectF out = r.translated(0, -dy);
    // A positive `dy` moves content up, so only the upper limit can be crossed; beyond the slack
    // the rectangle has left the area.
    if (dy > 0 && out.top() < areaTop.value_or(top) - slack) return std::nullopt;
    if (dy < 0 && out.bottom() > areaBottom.value_or(bottom) + slack) return std::nullopt;
    return out;
}

std::optional<QRectF> FrameShift::movedBy(const QList<FrameShift>& shifts, QRectF rect, double slack) {
    for (const FrameShift& s : shifts) {
        const auto m = s.moved(rect, slack);
        if (!m) return std::nullopt;
        rect = *m;
    }
    return rect;
}

bool Frame::isBlank(const std::uint8_t* rgba, qsizetype byteCount, int width, int height) {
    // Unusable or short buffers count as blank.
    if (width <= 0 || height <= 0 || !rgba || byteCount < qsizetype(width) * height * 4) return true;
    const int my = height / 10;
    const int mx = width / 10;
    int largest = -1;
    int smallest = 256;
    for (int y = my; y < height - my; y += 7)
        for (int x = mx; x < width - mx; x += 7) {
            const std::uint8_t* p = rgba + (qsizetype(y) * width + x) * 4;
            // The weights add up to 256, so the shift keeps luma within 0 to 255.
            const int luma = (77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8;
            largest = std::max(largest, luma);
            smallest = std::min(smallest, luma);
            // One sample above 6 and one below 249 suffice, even the same one.
            if (largest > 6 && smallest < 249) return false;
        }
    return true;
}
