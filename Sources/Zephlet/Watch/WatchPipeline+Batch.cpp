#include <QRegularExpression>

#include <algorithm>

#include "Foundation/Clock.h"
#include "Foundation/Scheduler.h"
#include "Zephlet/Watch/WatchPipeline.h"

// Sending what is worth translating in paced batches, lowest segments
// first, to the device and online at once. The device answers fast but
// plainly; the online answer wins when it comes, and the device's is
// painted only once the online one had its chance (`localAfter`). Every
// result painted over another application's window must carry exactly the
// placeholders of its source, streamed and final online results included.

namespace {

constexpr double pauseAfterFailure = 10;
constexpr double retryAfterFailure = 10.1;

bool present(const std::optional<QString>& result, const QString& key) {
    return result && !result->isEmpty() && WatchPipeline::placeholdersKept(key, *result);
}

} // namespace

bool WatchPipeline::inArea(const Segment& segment) const {
    if (!area) return true;
    const QRectF a = area->adjusted(-6, -6, 6, 6);
    const QPointF c = segment.frame.center();
    return c.x() >= a.left() && c.x() < a.right() && c.y() >= a.top() && c.y() < a.bottom();
}

bool WatchPipeline::placeholdersKept(const QString& source, const QString& translation) {
    static const QRegularExpression placeholder(QStringLiteral("⟦\\d+⟧"));
    const auto tokens = [](const QString& text) {
        QStringList out;
        for (auto it = placeholder.globalMatch(text); it.hasNext();)
            out.append(it.next().captured());
        out.sort();
        return out;
    };
    return tokens(source) == tokens(translation);
}

void WatchPipeline::requestTranslations() {
    const QDateTime now = Platform::clock().now();
    QList<Segment> candidates;
    for (const Segment& s : std::as_const(shown))
        if (inArea(s) && worthCovering(s)) candidates.append(s);
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Segment& a, const Segment& b) { return a.frame.bottom() > b.frame.bottom(); });
    QStringList todo;
    for (const Segment& s : std::as_const(candidates)) {
        const QString key = s.translationKey();
        if (cache.contains(key) || inFlight.contains(key) || tries.value(key) >= 2) continue;
        if (const auto until = aiPausedUntil.constFind(key); until != aiPausedUntil.cend() && *until > now) continue;
        if (!todo.contains(key)) todo.append(key);
    }
    if (todo.isEmpty() || (batchWork.isValid() && !batchWork.isCancelled())) return;
    if (lastBatchAt) {
        const double since = lastBatchAt->msecsTo(now) / 1000.0;
        if (since < batchGap) {
            std::weak_ptr<WatchPipeline> weak = weak_from_this();
            batchWork = Platform::scheduler().after(batchGap - since, [weak] {
                if (const auto self = weak.lock()) {
                    self->batchWork = {};
                    self->requestTranslations();
                }
            });
            return;
        }
    }
    const QStringList batch = todo.mid(0, batchSize);
    lastBatchAt = now;
    for (const QString& key : batch) {
        inFlight.insert(key);
        if (!sentAt.contains(key)) sentAt.insert(key, now);
        keyUse.touch(key);
    }
    step(QStringLiteral("sent"), {{QStringLiteral("segments"), QString::number(batch.size())}});

    QStringList local;
    for (const QString& key : batch)
        if (!localCache.contains(key) && !localAsked.contains(key)) local.append(key);
    for (const QString& key : std::as_const(local))
        localAsked.insert(key);
    if (!local.isEmpty()) detach(localPass(weak_from_this(), local, generation, cacheLanguage));
    detach(onlinePass(weak_from_this(), batch, generation, cacheLanguage, now));
    trimCaches();
    if (batch.size() < todo.size()) requestTranslations();
}

Task<void> WatchPipeline::localPass(std::weak_ptr<WatchPipeline> weak, QStringList keys, int generation,
                                    std::optional<QString> language) {
    Translate translator;
    if (const auto self = weak.lock())
        translator = self->translateLocally;
    else
        co_return;
    QList<std::optional<QString>> results;
    try {
        results = co_await translator(keys, {});
    } catch (...) {
        // A broken translator is one without answers.
    }
    const auto self = weak.lock();
    if (!self || self->generation != generation || self->cacheLanguage != language) co_return;
    for (qsizetype i = 0; i < std::min(keys.size(), results.size()); ++i)
        if (present(results[i], keys[i])) {
            self->localCache.insert(keys[i], *results[i]);
            self->keyUse.touch(keys[i]);
        }
    self->repaint();
}

Task<void> WatchPipeline::onlinePass(std::weak_ptr<WatchPipeline> weak, QStringList batch, int generation,
                                     std::optional<QString> language, QDateTime sent) {
    Translate translator;
    if (const auto self = weak.lock())
        translator = self->translate;
    else
        co_return;
    Streamed streamed = [weak, batch, generation, language, sent](int index, const QString& text) {
        const auto self = weak.lock();
        if (!self || self->generation != generation || self->cacheLanguage != language || index < 0 ||
            index >= batch.size())
            return;
        const QString& key = batch[index];
        if (self->cache.contains(key) || !present(text, key)) return;
        self->cache.insert(key, text);
        self->keyUse.touch(key);
        self->streamedKeys.insert(key);
        self->step(QStringLiteral("ai_first"), {{QStringLiteral("ms_ai"), Log::ms(sent)}});
        self->repaint();
    };
    QList<std::optional<QString>> results;
    try {
        results = co_await translator(batch, streamed);
    } catch (...) {
        // A broken translator is one without answers.
    }
    const auto self = weak.lock();
    if (!self || self->generation != generation) co_return;
    self->finishOnline(batch, results, language, sent);
}

void WatchPipeline::finishOnline(const QStringList& batch, const QList<std::optional<QString>>& results,
                                 const std::optional<QString>& language, const QDateTime& sent) {
    const qsizetype n = std::min(batch.size(), results.size());
    int ok = 0;
    for (qsizetype i = 0; i < n; ++i)
        if (present(results[i], batch[i])) ++ok;
    step(QStringLiteral("ai"), {{QStringLiteral("ok"), QString::number(ok)},
                                {QStringLiteral("of"), QString::number(batch.size())},
                                {QStringLiteral("ms_ai"), Log::ms(sent)}});
    for (const QString& key : batch)
        inFlight.remove(key);
    if (cacheLanguage != language) {
        for (const QString& key : batch)
            streamedKeys.remove(key);
        requestTranslations();
        return;
    }
    if (ok > 0) {
        for (qsizetype i = 0; i < n; ++i) {
            const QString& key = batch[i];
            if (present(results[i], key)) {
                cache.insert(key, *results[i]);
            } else {
                tries.insert(key, tries.value(key) + 1);
            }
            keyUse.touch(key);
        }
    } else {
        QSet<QString> withdrawn;
        for (const QString& key : batch)
            if (streamedKeys.contains(key)) {
                cache.remove(key);
                withdrawn.insert(key);
            }
        QStringList ids;
        for (const Segment& s : std::as_const(shown))
            if (withdrawn.contains(s.translationKey())) ids.append(s.id);
        if (!ids.isEmpty()) {
            marked.reset();
            painting.hide(ids);
        }
        const QDateTime until = Platform::clock().now().addMSecs(qint64(pauseAfterFailure * 1000));
        for (const QString& key : batch)
            aiPausedUntil.insert(key, until);
        // One retry pending at a time: the latest failure's covers every
        // key paused before it, since those pauses end earlier.
        retryWork.cancel();
        std::weak_ptr<WatchPipeline> weak = weak_from_this();
        const int generationNow = generation;
        retryWork = Platform::scheduler().after(retryAfterFailure, [weak, generationNow] {
            const auto self = weak.lock();
            if (!self || self->generation != generationNow) return;
            self->retryWork = {};
            self->requestTranslations();
        });
    }
    for (const QString& key : batch)
        streamedKeys.remove(key);
    repaint();
    requestTranslations();
}

QDateTime WatchPipeline::localDeadline(const QString& key) const {
    const QDateTime recognized = recognizedAt.value(key);
    const QDateTime sent = sentAt.value(key);
    const QDateTime later = !recognized.isValid() ? sent : !sent.isValid() ? recognized : std::max(recognized, sent);
    if (!later.isValid()) return {};
    return later.addMSecs(qint64(localAfter * 1000));
}

bool WatchPipeline::waiting(const Segment& segment, const QDateTime& now) {
    if (!inArea(segment) || !worthCovering(segment)) return false;
    const QString key = segment.translationKey();
    if (cache.contains(key)) return false;
    if (localCache.contains(key)) {
        const QDateTime due = localDeadline(key);
        return due.isValid() && due > now;
    }
    if (inFlight.contains(key)) return true;
    if (tries.value(key) >= 2) return false;
    const auto until = aiPausedUntil.constFind(key);
    return until == aiPausedUntil.cend() || !(*until > now);
}

bool WatchPipeline::waitingForTranslation() {
    const QDateTime now = Platform::clock().now();
    for (const Segment& s : std::as_const(shown))
        if (waiting(s, now)) return true;
    return false;
}

void WatchPipeline::updateProgress() {
    if (!window || paused || resizePending || broken) return;
    const WatchProgress state = waitingForTranslation() ? WatchProgress::translating
                                : bigRead               ? WatchProgress::reading
                                                        : WatchProgress::idle;
    const std::optional<QRectF> where =
        selection.kind() == WatchSelection::Kind::window ? std::nullopt : selection.rect();
    if (reported && reported->state == state && reported->area == where) return;
    reported = Reported{state, where};
    painting.progress(state, where, *window);
}

void WatchPipeline::trimCaches() {
    QSet<QString> inUse;
    for (const Segment& s : std::as_const(shown))
        inUse.insert(s.translationKey());
    for (const Parked& p : std::as_const(parked))
        inUse.insert(p.segment.translationKey());
    const auto keep = [&inUse, this](const QString& key) { return inUse.contains(key) || inFlight.contains(key); };
    for (const QString& key : keyUse.evict(cacheLimit, keep)) {
        cache.remove(key);
        localCache.remove(key);
        aiPausedUntil.remove(key);
        tries.remove(key);
        recognizedAt.remove(key);
        sentAt.remove(key);
        localAsked.remove(key);
    }
    // A worth key starts with its translation key, then a separator (or
    // nothing) and what the answer also rests on.
    const auto keepWorth = [&keep](const QString& worthKey) {
        qsizetype cut = worthKey.indexOf(QChar(0x0001));
        const qsizetype row = worthKey.indexOf(QChar(0x0002));
        if (cut < 0 || (row >= 0 && row < cut)) cut = row;
        return keep(cut < 0 ? worthKey : worthKey.left(cut));
    };
    for (const QString& key : worthUse.evict(cacheLimit, keepWorth))
        worth.remove(key);
    if (shortTexts.size() > cacheLimit) shortTexts.clear();
}
