/*
 * Applies one scroll shift to the pipeline's known positions, so that shown, parked and
 * pendingChanged agree with the moved content. A segment goes from shown to parked when it leaves
 * and back when a later shift returns it. Since ids contain the position, nearly every move means
 * a new id, with its notes taken along and the old id hidden at the end. The helpers below answer
 * what a shift exposes and how much of a surface some rectangles fill.
 */
#include <algorithm>
#include <cmath>

#include "Foundation/Clock.h"
#include "Zephlet/Watch/WatchPipeline.h"

// Following a scroll moves what is already known with the content instead
// of reading it again: shown segments move (their translations with them),
// translated ones that leave the area are parked for 30 s so scrolling back
// restores them without a read, and the rectangles waiting for a read move
// too.

namespace {

constexpr double slack = 6;
constexpr double parkSeconds = 30;

// The right edge is excluded, so a centre on the border of two adjoining columns belongs to just
// one.
bool inColumns(const FrameShift& shift, double x) { return shift.left <= x && x < shift.right; }

bool grownAreaHolds(const std::optional<QRectF>& area, const QPointF& p) {
    return !area || area->adjusted(-slack, -slack, slack, slack).contains(p);
}

} // namespace

void WatchPipeline::follow(const FrameShift& shift) {
    const double upper = shift.areaTop.value_or(shift.top);
    const double lower = shift.areaBottom.value_or(shift.bottom);

    QMap<QString, Segment> next;
    QStringList gone;
    QList<Segment> toPark;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        const Segment& s = it.value();
        const auto r = shift.moved(s.frame, slack);
        if (!r) {
            gone.append(it.key());
            // A segment centred outside the area is dropped without parking. Of the rest, only
            // those worth covering with a translation in the cache are parked, since the others
            // would have nothing to restore.
            if (!grownAreaHolds(area, s.frame.center())) continue;
            if (worthCovering(s) && cache.contains(s.translationKey())) toPark.append(s);
            continue;
        }
        const Segment m = moved(s, *r);
        if (m.id != it.key()) {
            gone.append(it.key());
            if (seenAt.contains(it.key())) seenAt.insert(m.id, seenAt.value(it.key()));
            if (paintedIDs.remove(it.key())) paintedIDs.insert(m.id);
        }
        next.insert(m.id, m);
    }

    const QDateTime now = Platform::clock().now();
    QMap<QString, Parked> nextParked;
    for (const Parked& p : std::as_const(parked)) {
        // The time of parking is kept through later shifts, so scrolling on does not extend it.
        if (p.at.msecsTo(now) >= qint64(parkSeconds * 1000)) continue;
        QRectF f = p.segment.frame;
        // Parked frames keep moving while out of sight: 300 points one way and 300 back bring one
        // to its old place. Those outside the shifted columns stay put.
        if (inColumns(shift, f.center().x())) f.translate(0, -shift.dy);
        const Segment ms = moved(p.segment, f);
        // The whole frame must be inside the vertical limits, not just its centre. An id already
        // in next stays parked instead of replacing the live segment.
        const bool back = ms.frame.top() >= upper && ms.frame.bottom() <= lower &&
                          inColumns(shift, ms.frame.center().x()) && grownAreaHolds(area, ms.frame.center()) &&
                          !next.contains(ms.id);
        if (back) {
            next.insert(ms.id, ms);
            restoredIDs.insert(ms.id);
            paintedIDs.insert(ms.id);
        } else {
            nextParked.insert(ms.id, {ms, p.at});
        }
    }
    // Added after the loop above, so that a segment leaving now is not tested for return, or moved
    // twice, in the same shift.
    for (const Segment& s : std::as_const(toPark)) {
        const Segment m = moved(s, s.frame.translated(0, -shift.dy));
        nextParked.insert(m.id, {m, now});
    }
    parked = nextParked;
    if (!restoredIDs.isEmpty())
        Log::event(QStringLiteral("watch_unparked"), {{QStringLiteral("count"), QString::number(restoredIDs.size())}});
    shown = next;

    QList<QRectF> waiting;
    for (const QRectF& r : std::as_const(pendingChanged))
        if (const auto m = shift.moved(r, slack)) waiting.append(*m);
    pendingChanged = waiting;
    // A running read started from positions before this shift, so the shift is recorded for it.
    if (readingNow) shiftsSinceRead.append(shift);
    repaint();

    // An old id may be in use again. With equal lines at 100 and 120 and a shift of 20, the lower
    // one takes over the upper one's id, and hiding that would remove a live painting.
    QStringList hidden;
    for (const QString& id : std::as_const(gone))
        if (!shown.contains(id)) hidden.append(id);
    if (!hidden.isEmpty()) {
        marked.reset();
        painting.hide(hidden);
    }
}

Segment WatchPipeline::moved(const Segment& segment, const QRectF& rect) {
    if (rect == segment.frame) return segment;
    Segment out = segment;
    // Kept pieces follow the top left corner only. They are not resized when the new frame has
    // another size.
    const QPointF by(rect.left() - segment.frame.left(), rect.top() - segment.frame.top());
    for (KeptPiece& k : out.keep)
        k.rect.translate(by);
    out.frame = rect;
    out.id = Segment::makeID(out.text, rect);
    return out;
}

// Gives the part of a rectangle that a shift newly exposed. A positive dy moves content up, so the
// strip is at the bottom: for 0 to 600 and dy 50 it is 550 to 600, for dy -50 it is 0 to 50. A
// shift larger than the rectangle yields all of it, clipped to the shifted region.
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

// Overlapping rectangles are counted twice, so the result can exceed 1.
double WatchPipeline::coverage(const QList<QRectF>& rects, const QSizeF& size) {
    if (!(size.width() > 0 && size.height() > 0)) return 0;
    double sum = 0;
    for (const QRectF& r : rects)
        sum += std::fabs(r.width() * r.height());
    return sum / (size.width() * size.height());
}
