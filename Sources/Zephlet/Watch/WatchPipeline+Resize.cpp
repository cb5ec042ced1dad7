/*
 * Matches known segments against a new frame by their pixels, then rebuilds the pipeline's shared
 * state around those that were found. Both entry points go the same way: locate each segment, give
 * it a new id through moved, copy its notes, hide the ids that dropped out, replace shown, and
 * work out which rectangles no found segment covers. One returns these rectangles after also
 * updating selection and area, while the other stores them in pendingChanged. The ids to hide must
 * be collected before shown is replaced, since they come from comparing the two maps.
 */
#include "Foundation/Clock.h"
#include "Zephlet/Watch/MessageArea.h"
#include "Zephlet/Watch/PickRegion.h"
#include "Zephlet/Watch/WatchPipeline.h"

// Finding read text again where no scroll explains the move: after a resize
// landed, or when track was lost and the pipeline resumes. Each segment is
// matched by its pixels in gray images of the old and new frames; what is
// found keeps its translation (the caches are keyed by text), what is not
// is hidden and read again with the rest of the uncovered region.

namespace {

// Copies a segment's bookkeeping from its old id to its new one.
void carryNotes(QHash<QString, QDateTime>& seenAt, QSet<QString>& paintedIDs, const QString& from, const QString& to) {
    // The entries under the old id stay, because another segment may still be using them. When
    // both ids are equal this changes nothing.
    if (seenAt.contains(from)) seenAt.insert(to, seenAt.value(from));
    if (paintedIDs.contains(from)) paintedIDs.insert(to);
}

double areaOf(const QRectF& r) { return r.width() * r.height(); }

} // namespace

QList<QRectF> WatchPipeline::carry(const std::optional<Frame>& old, const Frame& now) {
    const QDateTime start = Platform::clock().now();
    // Parked segments are dropped here because follow tracks them by scroll distance alone, and a
    // resize moves text in ways no such distance describes.
    ++epoch;
    epochWhy = QStringLiteral("resize");
    if (readTask) readTask->cancel();
    bigRead = true;
    bigUntilRead.reset();
    parked.clear();
    fontSize.reset();

    const int before = int(shown.size());
    QMap<QString, Segment> carried;
    // Pixels are only comparable at one scale. With another scale, no old frame or a failed gray
    // image, carried stays empty, so every segment is hidden and the whole selection is returned
    // as uncovered.
    if (old && old->scale == now.scale) {
        const auto before = ResizeCarry::gray(old->image, 2);
        const auto after = ResizeCarry::gray(now.image, 2);
        if (before && after) {
            for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
                const auto r = ResizeCarry::locate(it->frame, *before, *after, now.scale);
                if (!r) continue;
                const Segment m = moved(*it, *r);
                carried.insert(m.id, m);
                carryNotes(seenAt, paintedIDs, it.key(), m.id);
            }
        }
    }
    // An id is made from text and position, so a segment that was found elsewhere also counts as
    // lost under its old id. Its painting there is hidden, and repaint below works from the new
    // id.
    QStringList lost;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        if (!carried.contains(it.key())) lost.append(it.key());
    if (!lost.isEmpty()) {
        marked.reset();
        painting.hide(lost);
    }
    shown = carried;
    // These rectangles are in the old layout's coordinates. The returned regions take their place.
    pendingChanged.clear();

    // Size in points: an image 2000 pixels wide at scale 2 gives 1000.
    const QSizeF size(now.image.width() / now.scale, now.image.height() / now.scale);
    if (selection.kind() != WatchSelection::Kind::window) {
        const WatchSelection was = selection;
        selection = PickRegion::resized(selection, MessageArea::panes(now.image, now.scale), size);
        area = selection.rect();
        if (!(selection == was) && selectionChanged) selectionChanged();
    } else {
        // The area is searched around segments worth covering. worthCovering looks for row
        // neighbours in shown, so shown must already hold the carried segments at this point.
        QList<QRectF> rects;
        for (const Segment& s : std::as_const(shown))
            if (worthCovering(s)) rects.append(s.frame);
        area = rects.isEmpty() ? std::nullopt : MessageArea::find(now.image, now.scale, rects);
    }
    Log::event(QStringLiteral("watch_resize_carry"), {{QStringLiteral("kept"), QString::number(shown.size())},
                                                      {QStringLiteral("of"), QString::number(before)},
                                                      {QStringLiteral("ms"), Log::ms(start)}});
    repaint();
    QList<QRectF> covers;
    for (const Segment& s : std::as_const(shown))
        covers.append(s.frame);
    // All carried segments count as covered, including those not worth painting, because their
    // text is already known. Without a selection rectangle the whole image is the region.
    return ResizeCarry::uncovered(selection.rect().value_or(QRectF(QPointF(0, 0), size)), covers);
}

void WatchPipeline::relocate(const std::optional<Frame>& frame, const QRectF& bounds) {
    const QDateTime start = Platform::clock().now();
    // The order carries meaning: a higher index counts as newer in the overlap test below. The
    // segments on screen when track was lost come first, followed by the stranded sets.
    QList<Stranded> sources;
    if (lostFrom) sources.append({shown.values(), *lostFrom});
    sources.append(stranded);
    int total = 0;
    for (const Stranded& s : std::as_const(sources))
        total += int(s.segments.size());

    QMap<QString, Segment> placed;
    QHash<QString, int> from;
    const auto now = frame ? gray(frame->image) : std::nullopt;
    if (frame && now) {
        for (int index = 0; index < sources.size(); ++index) {
            const Stranded& source = sources[index];
            // Segments of a skipped source still count in total, so they push the result towards a
            // big read.
            if (source.frame.scale != frame->scale) continue;
            const auto then = gray(source.frame.image);
            if (!then) continue;
            for (const Segment& s : source.segments) {
                const auto r = ResizeCarry::locate(s.frame, *then, *now, frame->scale);
                if (!r) continue;
                const Segment m = moved(s, *r);
                // The same text at the same place in two sources gives one id. The first entry
                // stays, along with its source index.
                if (placed.contains(m.id)) continue;
                // Newer sources win where they overlap an older one by more
                // than half: the older read showed what has since changed.
                for (auto it = placed.begin(); it != placed.end();) {
                    // The cut is compared with the smaller frame, so a small segment inside a
                    // large one counts as fully overlapped. Two 100 by 20 frames set 8 points
                    // apart vertically share 1200 of 2000, more than half, so the older goes.
                    const QRectF cut = it->frame.intersected(m.frame);
                    const bool older = from.value(it.key(), 0) < index;
                    if (older && !cut.isNull() &&
                        areaOf(cut) > 0.5 * std::min(areaOf(it->frame), areaOf(m.frame)))
                        it = placed.erase(it);
                    else
                        ++it;
                }
                placed.insert(m.id, m);
                from.insert(m.id, index);
                carryNotes(seenAt, paintedIDs, s.id, m.id);
                const QString key = m.translationKey();
                if (!recognizedAt.contains(key)) recognizedAt.insert(key, start);
            }
        }
    }
    grays.clear();
    QStringList lost;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        if (!placed.contains(it.key())) lost.append(it.key());
    if (!lost.isEmpty()) {
        marked.reset();
        painting.hide(lost);
    }
    shown = placed;
    lostFrom.reset();
    stranded.clear();

    // With something placed, the known area is enough to search. With nothing placed, the old area
    // has no support left, so it falls back to the selection, or to none, and the region to the
    // selection or the given bounds.
    QRectF region;
    if (!placed.isEmpty() && area) {
        region = *area;
    } else {
        if (placed.isEmpty()) area = selection.rect();
        region = selection.rect().value_or(bounds);
    }
    QList<QRectF> covers;
    for (const Segment& s : std::as_const(placed))
        covers.append(s.frame);
    pendingChanged = ResizeCarry::uncovered(region, covers);
    // A big read is asked for when fewer than half were found: 4 of 9 gives 8 < 9 and asks, 5 of
    // 10 does not. The empty test is needed for a total of 0, where 0 < 0 is false.
    if (placed.isEmpty() || 2 * placed.size() < total) {
        bigRead = true;
        bigUntilRead.reset();
    }
    Log::event(QStringLiteral("watch_relocate"), {{QStringLiteral("kept"), QString::number(placed.size())},
                                                  {QStringLiteral("of"), QString::number(total)},
                                                  {QStringLiteral("ms"), Log::ms(start)}});
}
