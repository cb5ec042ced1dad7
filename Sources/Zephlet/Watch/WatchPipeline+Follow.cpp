#include <algorithm>
#include <cmath>

#include "Zephlet/Watch/WatchPipeline.h"

// Following a scroll moves the shown segments with the content; until that
// arrives, what moved is hidden and read again at its new place.
void WatchPipeline::follow(const FrameShift& shift) {
    QStringList gone;
    for (const Segment& s : shown) {
        const auto r = shift.moved(s.frame, 6);
        if (r && *r == s.frame) continue;
        gone.append(s.id);
        if (r && !pendingChanged.contains(*r)) pendingChanged.append(*r);
    }
    QList<QRectF> waiting;
    for (const QRectF& r : std::as_const(pendingChanged))
        if (const auto m = shift.moved(r, 6)) waiting.append(*m);
    pendingChanged = waiting;
    if (readingNow) shiftsSinceRead.append(shift);
    hide(gone);
    repaint();
}

Segment WatchPipeline::moved(const Segment& segment, const QRectF& rect) {
    if (rect == segment.frame) return segment;
    Segment out = segment;
    const QPointF by(rect.left() - segment.frame.left(), rect.top() - segment.frame.top());
    for (KeptPiece& k : out.keep)
        k.rect.translate(by);
    out.frame = rect;
    out.id = Segment::makeID(out.text, rect);
    return out;
}

std::optional<QRectF> WatchPipeline::entering(const QRectF& rect, const FrameShift& shift) {
    const QRectF r = rect.normalized();
    if (std::fabs(shift.dy) < 1) return std::nullopt;
    if (!(r.bottom() > std::min(shift.top, shift.top + shift.dy) &&
          std::max(shift.bottom, shift.bottom + shift.dy) > r.top()))
        return std::nullopt;
    const double h = std::min(r.height(), std::fabs(shift.dy));
    const double y = shift.dy > 0 ? r.bottom() - h : r.top();
    const double x0 = std::max(r.left(), shift.left);
    const double x1 = std::min(shift.right, r.right());
    const double y0 = std::max(shift.top, y);
    const double y1 = std::min(shift.bottom, y + h);
    if (x0 < x1 && y0 < y1) return QRectF(x0, y0, x1 - x0, y1 - y0);
    return std::nullopt;
}

double WatchPipeline::coverage(const QList<QRectF>& rects, const QSizeF& size) {
    if (!(size.width() > 0 && size.height() > 0)) return 0;
    double sum = 0;
    for (const QRectF& r : rects)
        sum += std::fabs(r.width() * r.height());
    return sum / (size.width() * size.height());
}
