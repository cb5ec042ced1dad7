#include "Foundation/Clock.h"
#include "Zephlet/Watch/MessageArea.h"
#include "Zephlet/Watch/PickRegion.h"
#include "Zephlet/Watch/WatchPipeline.h"

// Finding read text again after a resize or a lost track takes the path of
// nothing found until locating arrives: every block is hidden and the
// watched region is read again whole.

QList<QRectF> WatchPipeline::carry(const std::optional<Frame>& old, const Frame& now) {
    Q_UNUSED(old);
    const QDateTime start = Platform::clock().now();
    ++epoch;
    epochWhy = QStringLiteral("resize");
    if (readTask) readTask->cancel();
    bigRead = true;
    bigUntilRead.reset();
    parked.clear();
    fontSize.reset();

    const int before = int(shown.size());
    painting.hide(shown.keys());
    shown.clear();
    pendingChanged.clear();

    const QSizeF size(now.image.width() / now.scale, now.image.height() / now.scale);
    if (selection.kind() != WatchSelection::Kind::window) {
        const WatchSelection old = selection;
        selection = PickRegion::resized(selection, MessageArea::panes(now.image, now.scale), size);
        area = selection.rect();
        if (!(selection == old) && selectionChanged) selectionChanged();
    } else {
        area.reset();
    }
    Log::event(QStringLiteral("watch_resize_carry"), {{QStringLiteral("kept"), QStringLiteral("0")},
                                                      {QStringLiteral("of"), QString::number(before)},
                                                      {QStringLiteral("ms"), Log::ms(start)}});
    repaint();
    return {selection.rect().value_or(QRectF(QPointF(0, 0), size))};
}

void WatchPipeline::relocate(const std::optional<Frame>& frame, const QRectF& bounds) {
    Q_UNUSED(frame);
    const QDateTime start = Platform::clock().now();
    int total = lostFrom ? int(shown.size()) : 0;
    for (const Stranded& s : stranded)
        total += int(s.segments.size());
    grays.clear();
    painting.hide(shown.keys());
    shown.clear();
    lostFrom.reset();
    stranded.clear();
    area = selection.rect();
    pendingChanged = {selection.rect().value_or(bounds)};
    bigRead = true;
    bigUntilRead.reset();
    Log::event(QStringLiteral("watch_relocate"), {{QStringLiteral("kept"), QStringLiteral("0")},
                                                  {QStringLiteral("of"), QString::number(total)},
                                                  {QStringLiteral("ms"), Log::ms(start)}});
}
