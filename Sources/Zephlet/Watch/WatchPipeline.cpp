#include "Zephlet/Watch/WatchPipeline.h"

#include <cmath>

#include "Foundation/Clock.h"
#include "Foundation/SerialQueue.h"

namespace {

std::shared_ptr<SerialQueue> sharedAreaQueue() {
    // Kept for the process: the search runs seldom and briefly.
    static auto* queue = new std::shared_ptr<SerialQueue>(std::make_shared<SerialQueue>(QStringLiteral("zephlet.watch.area")));
    return *queue;
}

bool differsBy(const QSizeF& a, const QSizeF& b, double limit) {
    return std::fabs(a.width() - b.width()) > limit || std::fabs(a.height() - b.height()) > limit;
}

} // namespace

WatchPipeline::WatchPipeline(Reading& reading, Painting& painting)
    : reading(reading), painting(painting), areaQueue(sharedAreaQueue()) {
    // No translation service is wired in here: every text comes back
    // untranslated until the application hands real ones in.
    translate = [](QStringList texts, Streamed) -> Task<QList<std::optional<QString>>> {
        co_return QList<std::optional<QString>>(texts.size());
    };
    translateLocally = translate;
    warmUp = [] {};
    nativeLanguage = [] { return QString(); };
    keepsPrint = [] { return QString(); };
    selectionChanged = [] {};
}

WatchPipeline::~WatchPipeline() {
    settleWork.cancel();
    batchWork.cancel();
    localWork.cancel();
    retryWork.cancel();
    if (readTask) readTask->cancel();
}

void WatchPipeline::openRound(const QString& why) {
    round = Round{why, Platform::clock().now(), {}};
    step(QStringLiteral("begin"));
}

void WatchPipeline::step(const QString& name, const Log::Fields& fields) {
    if (!round || round->logged.contains(name)) return;
    round->logged.insert(name);
    Log::Fields out = fields;
    out.insert(QStringLiteral("round"), round->why);
    out.insert(QStringLiteral("step"), name);
    out.insert(QStringLiteral("ms"), Log::ms(round->at));
    Log::event(QStringLiteral("watch_step"), out);
}

void WatchPipeline::reset(const std::optional<WatchedWindow>& w) {
    if (window && reported && reported->state != WatchProgress::idle)
        painting.progress(WatchProgress::idle, reported->area, *window);
    ++generation;
    settleWork.cancel();
    batchWork.cancel();
    batchWork = {};
    pendingFrame.reset();
    roomFrame.reset();
    rooms.reset();
    fontSize.reset();
    pendingChanged.clear();
    cache.clear();
    aiPausedUntil.clear();
    localCache.clear();
    localWork.cancel();
    localWork = {};
    retryWork.cancel();
    retryWork = {};
    localAsked.clear();
    shortTexts.clear();
    keyUse.clear();
    worthUse.clear();
    shown.clear();
    inFlight.clear();
    tries.clear();
    worth.clear();
    cacheLanguage.reset();
    waitingSince.reset();
    lastBatchAt.reset();
    readingNow = false;
    if (readTask) readTask->cancel();
    readTask.reset();
    seenAt.clear();
    recognizedAt.clear();
    sentAt.clear();
    paintedIDs.clear();
    parked.clear();
    restoredIDs.clear();
    shiftsSinceRead.clear();
    lostTrack = false;
    lostFrom.reset();
    stranded.clear();
    readLost = false;
    partials.clear();
    areaGuessed = false;
    streamedKeys.clear();
    grays.clear();
    windowLanguage.reset();
    selection = w ? w->selection : WatchSelection::window();
    area = selection.rect();
    resizePending = false;
    beforeResize.reset();
    layoutSize.reset();
    paused = false;
    broken = false;
    window = w;
    if (w)
        openRound(QStringLiteral("start"));
    else
        round.reset();
    bigRead = w.has_value();
    bigUntilRead.reset();
    reported.reset();
    marked.reset();
    updateProgress();
}

void WatchPipeline::pause() {
    paused = true;
    settleWork.cancel();
    reported.reset();
    marked.reset();
}

void WatchPipeline::resizeBegan() {
    if (resizePending) return;
    resizePending = true;
    beforeResize = lostTrack ? std::nullopt : pendingFrame;
}

void WatchPipeline::resume(const WatchedWindow& w, bool resized) {
    paused = false;
    window = w;
    const QSizeF size = w.frame.size();
    if (resizePending && layoutSize && !differsBy(*layoutSize, size, 1)) {
        resizePending = false;
        beforeResize.reset();
    }
    if (resized && !resizePending && layoutSize && differsBy(*layoutSize, size, 1)) resizeBegan();

    QString why;
    if (resizePending && lostTrack) {
        lostTrack = false;
        lostFrom.reset();
        stranded.clear();
        beforeResize.reset();
        why = QStringLiteral("resize");
    } else if (resizePending) {
        why = QStringLiteral("resize");
    } else if (lostTrack) {
        why = QStringLiteral("lost");
    } else {
        why = QStringLiteral("resume");
    }
    openRound(why);

    const bool wasLost = lostTrack;
    if (wasLost) {
        lostTrack = false;
        parked.clear();
        relocate(pendingFrame, QRectF(QPointF(0, 0), size));
    }
    if (pendingFrame) {
        const QSizeF points(pendingFrame->image.width() / pendingFrame->scale,
                            pendingFrame->image.height() / pendingFrame->scale);
        if (differsBy(points, size, 1)) {
            pendingFrame.reset();
            roomFrame.reset();
        }
    }
    if (resizePending) return;
    repaint();
    if (wasLost) requestTranslations();
    if (!pendingChanged.isEmpty() && pendingFrame) process(*pendingFrame);
}

void WatchPipeline::hide(const QStringList& ids) {
    if (ids.isEmpty()) return;
    marked.reset();
    painting.hide(ids);
    for (const QString& id : ids)
        shown.remove(id);
}

std::optional<ResizeCarry::Gray> WatchPipeline::gray(const QImage& image) {
    for (const CachedGray& g : grays)
        if (g.key == image.cacheKey()) return g.gray;
    auto made = ResizeCarry::gray(image, 2);
    if (!made) return std::nullopt;
    grays.append({image.cacheKey(), *made});
    while (grays.size() > 3)
        grays.removeFirst();
    return made;
}

QString WatchPipeline::areaText(const QRectF& r) {
    const auto whole = [](double v) { return QString::number(static_cast<long long>(std::trunc(v))); };
    return whole(r.x()) + QLatin1Char(',') + whole(r.y()) + QLatin1Char(' ') + whole(r.width()) + QChar(0x00D7) +
           whole(r.height());
}

bool WatchPipeline::touches(const QRectF& change, const Segment& segment, double frameHeight) {
    const QRectF c = change.normalized();
    const QRectF s = segment.frame.normalized();
    const QRectF cut = c.intersected(s);
    if (!cut.isEmpty() && cut.height() > 0 && cut.width() >= std::min(s.width() / 2, 12.0)) return true;
    const double h = segment.lineHeight > 0 ? segment.lineHeight : s.height();
    return std::min(c.bottom(), s.bottom()) > std::max(c.top(), s.top()) && s.left() < c.left() &&
           c.left() < s.right() && c.right() >= s.right() && c.height() <= std::max(3 * h, frameHeight / 24 * 2.5);
}
