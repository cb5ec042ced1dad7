#include <algorithm>
#include <cmath>

#include "Foundation/Clock.h"
#include "Foundation/Scheduler.h"
#include "Zephlet/Painting/PaintBlock.h"
#include "Zephlet/Painting/PaintLayout.h"
#include "Zephlet/Reading/ReadingText.h"
#include "Zephlet/Watch/WatchPipeline.h"

// One paint call from the pipeline's state: per shown segment the online
// translation, else the on-device one once due, else none; line heights
// evened among neighbours, one font size held steady within 8 %, rooms
// attached, and a check that a box hides no other text. The next due
// on-device translation is served by one timer instead of polling.

void WatchPipeline::repaint() {
    if (!window || paused || resizePending || broken) return;
    const QDateTime now = Platform::clock().now();
    QHash<QString, QString> translations;
    QSet<QString> onDevice;
    QDateTime next;
    QList<Segment> basis;
    for (const Segment& s : std::as_const(shown)) {
        if (!inArea(s) || !worthCovering(s)) continue;
        basis.append(s);
        const QString key = s.translationKey();
        if (const auto online = cache.constFind(key); online != cache.cend()) {
            if (!unchanged(*online, key)) translations.insert(s.id, *online);
            continue;
        }
        const auto local = localCache.constFind(key);
        if (local == localCache.cend() || !recognizedAt.contains(key)) continue;
        const QDateTime due = localDeadline(key);
        if (!due.isValid() || due <= now) {
            if (!unchanged(*local, key)) {
                translations.insert(s.id, *local);
                onDevice.insert(s.id);
            }
        } else if (!next.isValid() || due < next) {
            next = due;
        }
    }
    localWork.cancel();
    localWork = {};
    if (next.isValid()) {
        std::weak_ptr<WatchPipeline> weak = weak_from_this();
        localWork = Platform::scheduler().after(now.msecsTo(next) / 1000.0 + 0.01, [weak] {
            if (const auto self = weak.lock()) self->repaint();
        });
    }

    QList<Segment> all = shown.values();
    std::stable_sort(all.begin(), all.end(),
                     [](const Segment& a, const Segment& b) { return a.frame.top() < b.frame.top(); });
    const QList<Segment> segments = withRooms(evenedLineHeights(all, basis), translations);
    paintChecksFailed = 0;
    PaintStyle style;
    style.fontSize = boxFontSize(basis);
    style.check = paintCheck();
    painting.paint(segments, translations, *window, style);
    if (paintChecksFailed > 0)
        Log::event(QStringLiteral("watch_paint_check"), {{QStringLiteral("failed"), QString::number(paintChecksFailed)}});
    if (!translations.isEmpty())
        step(QStringLiteral("painted"), {{QStringLiteral("segments"), QString::number(translations.size())},
                                         {QStringLiteral("local"), QString::number(onDevice.size())}});
    updateMarks(translations, *window);
    updateProgress();

    int fresh = 0;
    int freshLocal = 0;
    qint64 oldest = 0;
    const QDateTime later = Platform::clock().now();
    for (const Segment& s : std::as_const(shown)) {
        if (!translations.contains(s.id) || paintedIDs.contains(s.id)) continue;
        paintedIDs.insert(s.id);
        ++fresh;
        if (onDevice.contains(s.id)) ++freshLocal;
        if (const auto seen = seenAt.constFind(s.id); seen != seenAt.cend())
            oldest = std::max(oldest, seen->msecsTo(later));
    }
    if (fresh > 0)
        Log::event(QStringLiteral("watch_painted"), {{QStringLiteral("new"), QString::number(fresh)},
                                                     {QStringLiteral("total"), QString::number(translations.size())},
                                                     {QStringLiteral("ms"), QString::number(oldest)},
                                                     {QStringLiteral("local"), QString::number(freshLocal)}});
}

std::optional<double> WatchPipeline::boxFontSize(const QList<Segment>& basis) {
    if (basis.isEmpty()) return fontSize;
    double size = std::round(PaintLayout::boxFontSize(basis) * 2) / 2;
    bool anyPainted = false;
    for (auto it = shown.cbegin(); it != shown.cend() && !anyPainted; ++it)
        anyPainted = paintedIDs.contains(it.key());
    if (anyPainted && fontSize && std::fabs(size - *fontSize) <= 0.08 * *fontSize) size = *fontSize;
    fontSize = size;
    return size;
}

QList<Segment> WatchPipeline::evenedLineHeights(const QList<Segment>& segments, const QList<Segment>& basis) {
    const auto estimate = [](const Segment& s) {
        if (const auto cjk = PaintLayout::cjkFontSize(s)) return *cjk / 0.9;
        return s.lineHeight;
    };
    QList<double> estimates;
    QSet<QString> basisIDs;
    for (const Segment& s : basis) {
        basisIDs.insert(s.id);
        if (const double e = estimate(s); e > 0) estimates.append(e);
    }
    const auto m = ReadingText::median(estimates);
    if (!m) return segments;
    QList<Segment> out = segments;
    for (Segment& s : out) {
        const double e = estimate(s);
        if (basisIDs.contains(s.id) || (estimates.size() >= 3 && *m / 1.4 < e && e < 1.4 * *m)) s.lineHeight = *m;
    }
    return out;
}

std::function<bool(const PaintBlock&, const QList<Segment>&)> WatchPipeline::paintCheck() {
    if (!roomFrame) return {};
    const Frame frame = *roomFrame;
    std::weak_ptr<WatchPipeline> weak = weak_from_this();
    return [frame, weak](const PaintBlock& block, const QList<Segment>& members) {
        const bool clear = blockIsClear(block, members, frame.image, frame.scale);
        if (!clear)
            if (const auto self = weak.lock()) ++self->paintChecksFailed;
        return clear;
    };
}
