#include <exception>

#include "Foundation/Clock.h"
#include "Foundation/QueueTask.h"
#include "Zephlet/Watch/MessageArea.h"
#include "Zephlet/Watch/WatchPipeline.h"

void WatchPipeline::process(const Frame& f) {
    if (!window || paused || resizePending || readingNow || pendingChanged.isEmpty()) return;
    const QList<QRectF> taken = std::exchange(pendingChanged, {});
    waitingSince.reset();
    Frame toRead = f;
    toRead.changed = taken;
    readingNow = true;
    readLost = false;
    partials.clear();
    ++readSerial;
    if (bigRead && !bigUntilRead) bigUntilRead = readSerial;
    shiftsSinceRead.clear();
    const QDateTime started = Platform::clock().now();
    step(QStringLiteral("read"), {{QStringLiteral("blocks"), QString::number(taken.size())},
                                  {QStringLiteral("wait"), QString::number(f.at.msecsTo(started))}});
    warmUp();
    updateProgress();
    CancelToken token;
    readTask = token;
    detach(readFlow(weak_from_this(), toRead, f, *window, generation, epoch, started, readSerial, taken, token));
}

void WatchPipeline::endRead(int serial) {
    readingNow = false;
    readTask.reset();
    if (bigUntilRead == serial) {
        bigRead = false;
        bigUntilRead.reset();
    }
}

void WatchPipeline::giveBack(const QList<QRectF>& taken) {
    // Track lost meanwhile: the relocation decides what is read again.
    if (readLost || lostTrack) return;
    for (const QRectF& r : taken)
        if (const auto m = FrameShift::movedBy(shiftsSinceRead, r, 6); m && !pendingChanged.contains(*m))
            pendingChanged.append(*m);
    shiftsSinceRead.clear();
}

void WatchPipeline::goOn() {
    if (!pendingChanged.isEmpty() && !paused && pendingFrame) process(*pendingFrame);
    updateProgress();
}

Task<void> WatchPipeline::readFlow(std::weak_ptr<WatchPipeline> weak, Frame toRead, Frame frame, WatchedWindow window,
                                   int generation, int epoch, QDateTime started, int serial, QList<QRectF> taken,
                                   CancelToken token) {
    Reading* reader = nullptr;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        reader = &self->reading;
    }
    auto partial = [weak, generation, epoch, started, frame](const QList<Segment>& segments) {
        const auto self = weak.lock();
        if (!self || self->generation != generation || self->epoch != epoch || segments.isEmpty()) return;
        self->step(QStringLiteral("partial"), {{QStringLiteral("segments"), QString::number(segments.size())},
                                               {QStringLiteral("ms_read"), Log::ms(started)}});
        self->partials.append(segments);
        self->guessArea(segments, frame);
        self->took(segments, frame, std::nullopt, Platform::clock().now());
    };

    std::optional<QList<Segment>> result;
    QString failure;
    try {
        result = co_await reader->read(toRead, window, partial, token);
    } catch (const Cancelled&) {
        failure = QStringLiteral("cancelled");
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("unknown");
    }
    const int count = result ? int(result->size()) : 0;

    {
        const auto self = weak.lock();
        if (!self) co_return;
        if (self->generation != generation) {
            Log::event(QStringLiteral("watch_read_void"), {{QStringLiteral("why"), QStringLiteral("stop")},
                                                           {QStringLiteral("ms"), Log::ms(started)},
                                                           {QStringLiteral("segments"), QString::number(count)}});
            co_return;
        }
        if (!result && self->epoch == epoch) {
            // The reader failed on its own: the read ends without a merge,
            // so nothing shown is retired for text that was never read, and
            // what it was to read waits again: intake already hid the
            // segments there, and a still window brings no change to
            // read them by.
            Log::event(QStringLiteral("watch_read_failed"), {{QStringLiteral("error"), failure},
                                                             {QStringLiteral("ms"), Log::ms(started)}});
            self->endRead(serial);
            const bool newer = !self->pendingChanged.isEmpty();
            self->giveBack(taken);
            if (newer) {
                self->goOn();
            } else {
                // Only the failed region waits: tried again after a pause,
                // so a reader that keeps failing is not run back to back.
                self->settleWork.cancel();
                std::weak_ptr<WatchPipeline> again = weak;
                self->settleWork = Platform::scheduler().after(self->failureWait, [again] {
                    const auto pipeline = again.lock();
                    if (pipeline && pipeline->pendingFrame) pipeline->process(*pipeline->pendingFrame);
                });
                self->updateProgress();
            }
            co_return;
        }
    }

    // A result is used once its frame is `settle` old.
    double wait = 0;
    if (const auto self = weak.lock()) wait = (Platform::clock().now().msecsTo(frame.at) / 1000.0) + self->settle;
    if (wait > 0) {
        try {
            co_await sleepFor(wait, token);
        } catch (const Cancelled&) {
        }
        const auto self = weak.lock();
        if (!self || self->generation != generation) co_return;
    }

    std::optional<QRectF> found;
    bool searched = false;
    QDateTime searchStart;
    std::shared_ptr<SerialQueue> queue;
    QList<QRectF> rects;
    {
        const auto self = weak.lock();
        if (!self) co_return;
        if ((!self->area || self->areaGuessed) && self->epoch == epoch) {
            QMap<QString, Segment> candidates = self->shown;
            if (result)
                for (const Segment& s : *result)
                    candidates.insert(s.id, s);
            for (const Segment& s : candidates)
                if (self->worthCovering(s)) rects.append(s.frame);
            searched = true;
            searchStart = Platform::clock().now();
            queue = self->areaQueue;
        }
    }
    if (searched) {
        auto work = [image = frame.image, scale = frame.scale, rects] { return MessageArea::find(image, scale, rects); };
        try {
            found = co_await runOn(*queue, std::move(work));
        } catch (const std::exception&) {
            found.reset();
        }
        const auto self = weak.lock();
        if (!self || self->generation != generation) co_return;
        if (self->epoch == epoch && found) {
            self->area = *found;
            self->areaGuessed = false;
            QStringList outside;
            const QRectF grown = found->adjusted(-6, -6, 6, 6);
            for (const Segment& s : self->shown)
                if (!grown.contains(s.frame.center())) outside.append(s.id);
            if (!outside.isEmpty()) self->painting.hide(outside);
        }
        Log::event(QStringLiteral("watch_area"),
                   {{QStringLiteral("rect"), found ? areaText(*found) : QStringLiteral("-")},
                    {QStringLiteral("ms"), Log::ms(searchStart)}});
    }

    const auto self = weak.lock();
    if (!self) co_return;
    self->endRead(serial);
    if (self->epoch == epoch) {
        self->step(QStringLiteral("done"), {{QStringLiteral("segments"), QString::number(count)},
                                            {QStringLiteral("ms_read"), Log::ms(started)}});
        self->took(result.value_or(QList<Segment>{}), frame, taken, started);
    } else {
        Log::event(QStringLiteral("watch_read_void"), {{QStringLiteral("why"), self->epochWhy},
                                                       {QStringLiteral("ms"), Log::ms(started)},
                                                       {QStringLiteral("segments"), QString::number(count)}});
    }
    self->goOn();
}
