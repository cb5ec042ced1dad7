#include <algorithm>
#include <cmath>

#include "Foundation/Clock.h"
#include "Foundation/Geometry.h"
#include "Zephlet/Watch/CaretBlink.h"
#include "Zephlet/Watch/MessageArea.h"
#include "Zephlet/Watch/PipelineSame.h"
#include "Zephlet/Watch/WatchPipeline.h"

namespace {

QString median(QList<double> values) {
    if (values.isEmpty()) return QStringLiteral("-");
    std::sort(values.begin(), values.end());
    return QString::asprintf("%.1f", values[values.size() / 2]);
}

double pointHeight(const Frame& f) { return f.image.height() / (f.scale > 0 ? f.scale : 1); }

} // namespace

void WatchPipeline::took(const QList<Segment>& segments, const Frame& frame,
                         const std::optional<QList<QRectF>>& changed, const QDateTime& started) {
    const QDateTime noted = Platform::clock().now();
    if (lostTrack) {
        if (changed)
            stranded.erase(std::remove_if(stranded.begin(), stranded.end(),
                                          [&](const Stranded& s) { return s.frame.at == frame.at; }),
                           stranded.end());
        stranded.append({segments, frame});
        return;
    }
    const Carry carryOne = current(frame);
    QList<Segment> carried;
    for (const Segment& s : segments)
        if (auto c = carryOne(s)) carried.append(*c);
    if (!carried.isEmpty()) {
        QList<QRectF> covers;
        for (const Segment& s : carried)
            covers.append(s.frame.adjusted(-2, -2, 2, 2));
        QList<QRectF> left;
        for (const QRectF& r : pendingChanged)
            left.append(ResizeCarry::uncovered(r, covers));
        pendingChanged = left;
    }
    if (!changed) {
        add(carried, frame.at);
        return;
    }

    QSet<QString> readIDs;
    for (const Segment& s : segments)
        readIDs.insert(s.id);
    QSet<QString> carriedIDs;
    for (const Segment& s : carried)
        carriedIDs.insert(s.id);
    QStringList gone;
    for (const Segment& p : partials) {
        if (readIDs.contains(p.id)) continue;
        if (const auto c = carryOne(p); c && !carriedIDs.contains(c->id)) gone.append(c->id);
    }
    hide(gone);
    grays.clear();

    QList<QRectF> regions;
    if (!readLost)
        for (const QRectF& r : *changed)
            if (const auto m = FrameShift::movedBy(shiftsSinceRead, r, 6)) regions.append(*m);

    QList<double> means;
    QList<double> bigs;
    int slight = 0;
    for (const DropDiff& d : dropDiffs)
        if (d.mean >= 0) {
            means.append(d.mean);
            bigs.append(d.big);
            if (d.mean <= 3 && d.big < 21) ++slight;
        }
    dropDiffs.clear();
    const int found = std::exchange(foundElsewhere, 0);
    const QSizeF windowSize = window ? window->frame.size() : QSizeF();
    Log::event(QStringLiteral("watch_read"),
               {{QStringLiteral("took"), Log::ms(noted)},
                {QStringLiteral("found"), QString::number(found)},
                {QStringLiteral("dropPixel"), QString::number(means.size())},
                {QStringLiteral("dropMean"), median(means)},
                {QStringLiteral("dropBig"), median(bigs)},
                {QStringLiteral("dropSlight"), QString::number(slight)},
                {QStringLiteral("segments"), QString::number(segments.size())},
                {QStringLiteral("blocks"), QString::number(changed->size())},
                {QStringLiteral("ms"), Log::ms(started)},
                {QStringLiteral("wait"), QString::number(frame.at.msecsTo(started))},
                {QStringLiteral("shifts"), QString::number(shiftsSinceRead.size())},
                {QStringLiteral("dropped"), QString::number(segments.size() - carried.size())},
                {QStringLiteral("pending"), QString::number(pendingChanged.size())},
                {QStringLiteral("partials"), QString::number(partials.size())},
                {QStringLiteral("cover"),
                 QString::number(static_cast<long long>(coverage(pendingChanged, windowSize) * 100))},
                {QStringLiteral("lost"), readLost ? QStringLiteral("1") : QStringLiteral("0")}});
    shiftsSinceRead.clear();
    partials.clear();
    apply(carried, regions, frame.at, pointHeight(frame));
    // Only what is shown or parked can come back to be painted; the rest
    // of these records would grow for as long as the watch runs.
    const auto known = [this](const QString& id) { return shown.contains(id) || parked.contains(id); };
    for (auto it = seenAt.begin(); it != seenAt.end();)
        it = known(it.key()) ? std::next(it) : seenAt.erase(it);
    for (auto it = paintedIDs.begin(); it != paintedIDs.end();)
        it = known(*it) ? std::next(it) : paintedIDs.erase(it);
}

WatchPipeline::Carry WatchPipeline::current(const Frame& read) {
    if (readLost) {
        if (pendingFrame && pendingFrame->scale == read.scale) {
            const auto old = gray(read.image);
            const auto now = gray(pendingFrame->image);
            if (old && now)
                return [old = *old, now = *now, scale = read.scale](const Segment& s) -> std::optional<Segment> {
                    const auto at = ResizeCarry::locate(s.frame, old, now, scale);
                    if (!at) return std::nullopt;
                    return moved(s, *at);
                };
        }
        return [](const Segment&) -> std::optional<Segment> { return std::nullopt; };
    }

    struct State {
        std::optional<QPointF> offset;
        int misses = 0;
    };
    auto state = std::make_shared<State>();
    std::weak_ptr<WatchPipeline> weak = weak_from_this();
    return [weak, state, shifts = shiftsSinceRead, pending = pendingChanged, pendingFrame = pendingFrame, read,
            height = pointHeight(read)](const Segment& s0) -> std::optional<Segment> {
        const auto self = weak.lock();
        if (!self) return std::nullopt;
        Segment s = s0;
        for (const FrameShift& shift : shifts) {
            const auto r = shift.moved(s.frame, 6);
            if (!r) return std::nullopt;
            s = moved(s, *r);
        }
        if (std::none_of(pending.begin(), pending.end(), [&](const QRectF& c) { return touches(c, s, height); }))
            return s;
        if (!pendingFrame) return std::nullopt;
        const double scale = read.scale;
        DropDiff record{-1, -1};
        const auto a = PipelineSame::grayAt(read.image, s0.frame, scale, 2);
        const auto b = PipelineSame::grayAt(pendingFrame->image, s.frame, scale, 2);
        if (a && b) {
            const auto c = PipelineSame::compare(*a, *b);
            if (c.comparable) {
                record = {c.mean, c.big};
                if (c.same) return s;
            }
        }
        if (s.frame == s0.frame && pendingFrame->scale == scale && pendingFrame->image.size() == read.image.size()) {
            if (const auto p = PipelineSame::pixelRect(s0.frame, read.image, scale)) {
                const auto og = ResizeCarry::gray(read.image.copy(*p), 1);
                const auto ng = ResizeCarry::gray(pendingFrame->image.copy(*p), 1);
                if (og && ng) {
                    const auto ink = CaretBlink::ink(*og, *ng, 1 / scale, QPointF(p->x() / scale, p->y() / scale));
                    if (ink.kind == CaretBlink::Ink::Kind::noInk) return s;
                    if (ink.kind == CaretBlink::Ink::Kind::caretSpot && ink.spot.height() >= 8) {
                        const QRectF& k = ink.spot;
                        const auto atCaret = [&](const QRectF& spot) {
                            return std::fabs(spot.left() - k.left()) <= 1.5 &&
                                   std::fabs(spot.right() - k.right()) <= 1.5 && k.bottom() > spot.top() &&
                                   spot.bottom() > k.top();
                        };
                        if (std::any_of(pendingFrame->caretSpots.begin(), pendingFrame->caretSpots.end(), atCaret) ||
                            std::any_of(read.caretSpots.begin(), read.caretSpots.end(), atCaret))
                            return s;
                    }
                }
            }
        }
        if (state->offset) {
            const QRectF g = s0.frame.translated(*state->offset);
            const auto a2 = PipelineSame::grayAt(read.image, s0.frame, scale, 2);
            const auto b2 = PipelineSame::grayAt(pendingFrame->image, g, scale, 2);
            if (a2 && b2 && PipelineSame::compare(*a2, *b2).same) {
                ++self->foundElsewhere;
                return moved(s0, g);
            }
        }
        const auto drop = [&]() -> std::optional<Segment> {
            self->dropDiffs.append(record);
            return std::nullopt;
        };
        if (state->misses > 7 || pendingFrame->scale != scale) return drop();
        const auto oldGray = self->gray(read.image);
        const auto newGray = self->gray(pendingFrame->image);
        if (!oldGray || !newGray) return drop();
        const auto l = ResizeCarry::locate(s0.frame, *oldGray, *newGray, scale);
        if (!l) return drop();
        if (std::fabs(l->left() - s.frame.left()) >= 1 || std::fabs(l->top() - s.frame.top()) >= 1) {
            ++self->foundElsewhere;
            state->offset = QPointF(l->left() - s0.frame.left(), l->top() - s0.frame.top());
            state->misses = 0;
            return moved(s0, *l);
        }
        ++state->misses;
        return drop();
    };
}

void WatchPipeline::apply(const QList<Segment>& segments, const QList<QRectF>& changed, const QDateTime& at,
                          double frameHeight) {
    QSet<QString> ids;
    for (const Segment& s : segments)
        ids.insert(s.id);
    QStringList stale;
    for (const Segment& s : shown) {
        if (ids.contains(s.id)) continue;
        if (std::any_of(changed.begin(), changed.end(), [&](const QRectF& c) { return touches(c, s, frameHeight); }))
            stale.append(s.id);
    }
    hide(stale);
    add(segments, at);
}

void WatchPipeline::add(const QList<Segment>& segments, const QDateTime& at) {
    const QDateTime noted = Platform::clock().now();
    // Under a new language the caches empty: before the texts are noted, so
    // the notes are kept.
    syncCacheLanguage();
    for (const Segment& s : segments) {
        QStringList replaced;
        for (const Segment& o : shown) {
            if (o.id == s.id) continue;
            const bool sameOrPrefix =
                o.text == s.text || (!o.text.isEmpty() && o.text.size() < s.text.size() && s.text.startsWith(o.text));
            if (!sameOrPrefix) continue;
            const QRectF cut = o.frame.normalized().intersected(s.frame.normalized());
            const double smaller = std::min(o.frame.width() * o.frame.height(), s.frame.width() * s.frame.height());
            if (!cut.isEmpty() && cut.width() * cut.height() > smaller / 2) replaced.append(o.id);
        }
        for (const QString& id : replaced) {
            if (!seenAt.contains(s.id) && seenAt.contains(id)) seenAt.insert(s.id, seenAt.value(id));
            if (paintedIDs.remove(id)) paintedIDs.insert(s.id);
        }
        hide(replaced);
        shown.insert(s.id, s);
        if (!seenAt.contains(s.id)) seenAt.insert(s.id, at);
        const QString key = s.translationKey();
        if (!recognizedAt.contains(key)) recognizedAt.insert(key, noted);
        keyUse.touch(key);
    }
    trimCaches();
    updateWindowLanguage();
    repaint();
    requestTranslations();
}

void WatchPipeline::guessArea(const QList<Segment>& segments, const Frame& frame) {
    if (area || selection.kind() != WatchSelection::Kind::window) return;
    QList<QRectF> rects;
    for (const Segment& s : shown)
        if (worthCovering(s)) rects.append(s.frame);
    for (const Segment& s : segments)
        if (worthCovering(s)) rects.append(s.frame);
    if (rects.size() < 3) return;
    const auto found = MessageArea::find(frame.image, frame.scale, rects);
    if (!found) return;
    area = *found;
    areaGuessed = true;
    Log::event(QStringLiteral("watch_area"),
               {{QStringLiteral("rect"), areaText(*found)}, {QStringLiteral("guess"), QStringLiteral("1")}});
}
