#include <algorithm>
#include <cmath>

#include "Foundation/Clock.h"
#include "Foundation/Geometry.h"
#include "Zephlet/Watch/CaretBlink.h"
#include "Zephlet/Watch/PipelineSame.h"
#include "Zephlet/Watch/WatchPipeline.h"

namespace {

QSizeF pointSize(const Frame& f) {
    const double s = f.scale > 0 ? f.scale : 1;
    return QSizeF(f.image.width() / s, f.image.height() / s);
}

bool differsBy(const QSizeF& a, const QSizeF& b, double limit) {
    return std::fabs(a.width() - b.width()) > limit || std::fabs(a.height() - b.height()) > limit;
}

void appendNew(QList<QRectF>& list, const QRectF& rect) {
    if (!list.contains(rect)) list.append(rect);
}

} // namespace

void WatchPipeline::frameArrived(const Frame& f, const WatchedWindow& w) {
    window = w;
    const bool wasBroken = broken;
    broken = false;
    step(QStringLiteral("frame"), {{QStringLiteral("changed"), QString::number(f.changed.size())}});
    roomFrame = f;

    Frame intake = f;
    const QSizeF points = pointSize(f);
    if (const auto r = selection.rect(); r && selection.kind() != WatchSelection::Kind::window) {
        const QRectF grown = r->normalized().adjusted(-8, -8, 8, 8);
        QList<QRectF> clipped;
        for (const QRectF& c : f.changed) {
            const QRectF cut = c.normalized().intersected(grown);
            if (!cut.isEmpty() && cut.width() > 0 && cut.height() > 0) clipped.append(cut);
        }
        intake.changed = clipped;
    }
    restoredIDs.clear();

    std::optional<QRectF> enteringStrip;
    const bool carried = resizePending && (!layoutSize || differsBy(*layoutSize, points, 1));
    if (carried) {
        resizePending = false;
        intake.changed = carry(beforeResize, intake);
        beforeResize.reset();
    } else {
        if (!lostTrack && !intake.shift && paused && !intake.changed.isEmpty()) {
            lostTrack = true;
            lostFrom = pendingFrame;
            if (readingNow) readLost = true;
        }
        if (lostTrack) {
            if (resizePending) beforeResize.reset();
            layoutSize = points;
            pendingFrame = intake;
            return;
        }
        if (intake.shift) {
            const FrameShift& d = *intake.shift;
            const auto whole = [](double v) { return QString::number(static_cast<long long>(std::trunc(v))); };
            Log::event(QStringLiteral("watch_shift"), {{QStringLiteral("dy"), whole(d.dy)},
                                                       {QStringLiteral("top"), whole(d.top)},
                                                       {QStringLiteral("bottom"), whole(d.bottom)},
                                                       {QStringLiteral("strips"), QString::number(intake.changed.size())}});
            follow(d.widened(area, points));
            if (const auto r = selection.rect(); r && selection.kind() != WatchSelection::Kind::window)
                enteringStrip = entering(*r, d);
        } else if (!parked.isEmpty()) {
            double sum = 0;
            for (const QRectF& c : intake.changed)
                sum += c.width() * c.height();
            const QSizeF whole = area ? area->size() : points;
            if (sum >= whole.width() * whole.height() / 4) {
                parked.clear();
                fontSize.reset();
            }
        }
        if (resizePending) beforeResize = intake;
    }

    const std::optional<Frame> old = pendingFrame;
    layoutSize = points;
    pendingFrame = intake;
    if (intake.changed.isEmpty() && !enteringStrip) return;

    const double height = points.height();
    QList<Segment> touched;
    for (const Segment& s : shown) {
        if (restoredIDs.contains(s.id)) continue;
        for (const QRectF& c : intake.changed)
            if (touches(c, s, height)) {
                touched.append(s);
                break;
            }
    }

    QList<QRectF> changed = intake.changed;
    int same = 0;
    if (!intake.shift && old && old->scale == f.scale && old->image.size() == f.image.size()) {
        const QDateTime checkStart = Platform::clock().now();
        const int tested = int(touched.size());
        QList<Segment> still;
        QList<QRectF> kept;
        for (const Segment& s : touched) {
            if (unchanged(s, *old, f)) {
                ++same;
                kept.append(s.frame.adjusted(-2, -2, 2, 2));
            } else {
                still.append(s);
            }
        }
        if (tested > 7)
            Log::event(QStringLiteral("watch_same"), {{QStringLiteral("checked"), QString::number(tested)},
                                                      {QStringLiteral("same"), QString::number(same)},
                                                      {QStringLiteral("ms"), Log::ms(checkStart)}});
        touched = still;
        if (!kept.isEmpty()) {
            QList<QRectF> carved;
            for (const QRectF& c : changed)
                carved.append(ResizeCarry::uncovered(c, kept));
            changed = carved;
        }
    }

    // A change beside the message area that touches no known text (a
    // scroll bar's thumb growing as a chat's list grows) holds nothing that
    // is ever painted, and a band read for it takes in every line around:
    // in a chat that scrolls, such a read of the frame before the scroll
    // held back the new line's.
    const qsizetype before = changed.size();
    changed.removeIf([&](const QRectF& c) {
        return besideArea(c) &&
               std::none_of(shown.cbegin(), shown.cend(), [&](const Segment& s) { return touches(c, s, height); });
    });
    if (changed.size() < before && changed.isEmpty() && touched.isEmpty() && !enteringStrip && restoredIDs.isEmpty()) {
        // Nothing to read: the window stays as quiet as it was.
        if (roomsChanged(intake) || (wasBroken && same > 0)) repaint();
        return;
    }

    for (const QRectF& c : changed)
        appendNew(pendingChanged, c);
    if (enteringStrip) appendNew(pendingChanged, *enteringStrip);
    QStringList touchedIDs;
    for (const Segment& s : touched) {
        appendNew(pendingChanged, s.frame);
        touchedIDs.append(s.id);
    }
    for (const QString& id : restoredIDs)
        if (const auto it = shown.constFind(id); it != shown.constEnd()) appendNew(pendingChanged, it->frame);
    hide(touchedIDs);
    if (roomsChanged(intake) || (wasBroken && same > 0)) repaint();
    settleRead(intake);
}

bool WatchPipeline::besideArea(const QRectF& change) const {
    if (!area || areaGuessed || selection.kind() != WatchSelection::Kind::window) return false;
    const QRectF inside = change.normalized().intersected(*area);
    return inside.width() < 8 || inside.height() < 4;
}

bool WatchPipeline::unchanged(const Segment& s, const Frame& old, const Frame& now) const {
    const double scale = now.scale;
    const auto a = PipelineSame::grayAt(old.image, s.frame, scale, 2);
    const auto b = PipelineSame::grayAt(now.image, s.frame, scale, 2);
    if (a && b) {
        const auto c = PipelineSame::compare(*a, *b);
        if (c.comparable && c.same) return true;
    }
    const auto pixels = PipelineSame::pixelRect(s.frame, old.image, scale);
    if (!pixels) return false;
    const auto oldGray = ResizeCarry::gray(old.image.copy(*pixels), 1);
    const auto newGray = ResizeCarry::gray(now.image.copy(*pixels), 1);
    if (!oldGray || !newGray) return false;
    const auto ink =
        CaretBlink::ink(*oldGray, *newGray, 1 / scale, QPointF(pixels->x() / scale, pixels->y() / scale));
    switch (ink.kind) {
    case CaretBlink::Ink::Kind::noInk: return true;
    case CaretBlink::Ink::Kind::otherInk: return false;
    case CaretBlink::Ink::Kind::caretSpot: break;
    }
    const QRectF& k = ink.spot;
    if (k.height() < 8) return false;
    for (const QRectF& p : now.caretSpots)
        if (std::fabs(p.left() - k.left()) <= 1.5 && std::fabs(p.right() - k.right()) <= 1.5 &&
            k.bottom() > p.top() && p.bottom() > k.top())
            return true;
    return false;
}

void WatchPipeline::settleRead(const Frame& frame) {
    const QDateTime now = Platform::clock().now();
    const double quiet = lastChangeAt.isValid() ? lastChangeAt.msecsTo(now) / 1000.0 : INFINITY;
    lastChangeAt = now;
    if (paused) return;
    settleWork.cancel();
    if (quiet >= settle && !readingNow) {
        process(frame);
        return;
    }
    if (!waitingSince) waitingSince = now;
    const double waited = waitingSince->msecsTo(now) / 1000.0;
    const double delay = std::max(0.0, std::min(settle, maxWait - waited));
    std::weak_ptr<WatchPipeline> weak = weak_from_this();
    settleWork = Platform::scheduler().after(delay, [weak] {
        const auto self = weak.lock();
        if (self && self->pendingFrame) self->process(*self->pendingFrame);
    });
}
