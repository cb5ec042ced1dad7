// One relay call with its hedge, the rests after failures, the warm-up and
// the notice texts.
#include <QNetworkRequest>
#include <QUuid>

#include <algorithm>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Online/OnlineHedge.h"
#include "Zephlet/Online/OnlineLimits.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Online/OnlineUsage.h"
#include "Zephlet/Online/RelayHttp.h"
#include "Zephlet/Online/RelayTranslator.h"

// --- The call ---

OnlineTranslation::HedgeTiming OnlineTranslation::defaultHedgeTiming(const OnlineRequest& request) {
    // The deadline is the time-out the relay client sets for the same
    // request; a back-translation whose deadline is capped gets its hedge at
    // the deadline, that is, none.
    if (request.isScreen) return {6, 12};
    const double e = OnlineLimits::lengthExtra(request);
    // With e = 1 the hedge starts after 3 s and the deadline is 5 s. With e = 3 the deadline is
    // exactly 9, still uncapped, giving {5, 9}; e = 4 would give 11 and is capped to {9, 9}.
    if (request.isBack) {
        const double full = 3 + 2 * e;
        return full > 9 ? HedgeTiming{9, 9} : HedgeTiming{2 + e, full};
    }
    // A text of 60 CJK characters weighs 240, so e = 2 and the result is {4.5, 10}. The cap
    // applies from e = 13, where 32 becomes 30 and the hedge delay stays at 15.
    const double full = 6 + 2 * e;
    return full > 30 ? HedgeTiming{15, 30} : HedgeTiming{2.5 + e, full};
}

// Returns the winning result or throws the error of the hedge; attempt() turns that exception into
// a value.
Task<OnlineResult> OnlineTranslation::call(OnlineRequest request) {
    const HedgeTiming timing = hedgeTiming(request);
    // Both attempts of one call carry the same identifier.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Read now because the request is moved into the hedge below.
    const QString kind = request.kind();
    OnlineHedge::Outcome outcome =
        co_await OnlineHedge::run(std::move(request), m_provider, timing.delay, timing.deadline, id);
    if (outcome.hedged)
        Log::event(QStringLiteral("online_hedge"),
                   {{QStringLiteral("kind"), kind},
                    {QStringLiteral("why"), *outcome.hedged},
                    {QStringLiteral("won"), Log::flag(outcome.hedgeWon)}});
    if (const OnlineResult* result = outcome.success()) co_return *result;
    std::rethrow_exception(outcome.error());
}

// An error that classify() does not recognise counts as other, which causes no rest.
OnlineFailure OnlineTranslation::failure(const std::exception_ptr& error) {
    return OnlineHedge::classify(error).value_or(OnlineFailure::other);
}

// Exceptions of call() end here. The failure field is filled in only when there is no result, so
// callers must test the result first.
Task<OnlineTranslation::Attempt> OnlineTranslation::attempt(OnlineRequest request) {
    Attempt out;
    std::exception_ptr error;
    try {
        out.result = co_await call(std::move(request));
    } catch (...) {
        error = std::current_exception();
    }
    if (!out.result) out.failure = failure(error);
    co_return out;
}

// Takes two times for one request: started is a monotonic reading for the logged duration, while
// sentAt is compared with the send times of other requests.
void OnlineTranslation::failed(OnlineFailure failure, double started, const QDateTime& sentAt, Place place) {
    Log::event(QStringLiteral("online_failed"),
               {{QStringLiteral("reason"), OnlineFailures::name(failure)}, {QStringLiteral("ms"), Log::ms(started)}});
    rest(failure, sentAt, place);
}

// --- Rests ---

std::optional<int> OnlineTranslation::restSeconds(OnlineFailure failure) {
    // Used-up limits and a refused key rest for half an hour, slowness and a busy service for a
    // minute. The remaining failures cause no rest, so the next request is tried as usual.
    switch (failure) {
    case OnlineFailure::serviceQuota:
    case OnlineFailure::auth:
    case OnlineFailure::dailyLimit:
    case OnlineFailure::monthLimit: return 1800;
    case OnlineFailure::timeout:
    case OnlineFailure::busy: return 60;
    case OnlineFailure::offline:
    case OnlineFailure::tooLong:
    case OnlineFailure::badOutput:
    case OnlineFailure::other: return std::nullopt;
    }
    return std::nullopt;
}

// The length doubles as the mark for a rest of both places: changing 1800 in restSeconds(), or
// giving that length to another failure, also changes which places rest.
bool OnlineTranslation::restsBothPlaces(OnlineFailure failure) { return restSeconds(failure) == 1800; }

void OnlineTranslation::rest(OnlineFailure f, const QDateTime& sentAt, Place place) {
    const auto seconds = restSeconds(f);
    if (!seconds) return;
    // A request that left before the latest success says nothing about now.
    if (sentAt < m_lastSuccessSentAt) return;
    // Reached only by failures that are not outdated, so a late reply cannot mark the quota as
    // used up. For the month limit the meter is told before quotaUsedUp() runs.
    if (f == OnlineFailure::dailyLimit) quotaUsedUp();
    if (f == OnlineFailure::monthLimit) {
        m_usage->monthUsedUp();
        quotaUsedUp();
    }
    const QDateTime until = now().addMSecs(qint64(*seconds) * 1000);
    const bool both = restsBothPlaces(f);
    // If an auth rest has 1700 s left, a timeout asking for 60 s leaves it as it is, with its
    // failure and send time. The event below is logged even then.
    for (Place p : {Place::inputBar, Place::screen}) {
        if (!both && p != place) continue;
        // A rest is only ever lengthened here.
        const auto it = m_resting.find(p);
        if (it == m_resting.end() || it->second.until < until) m_resting[p] = Rest{f, until, sentAt};
    }
    Log::event(QStringLiteral("online_resting"),
               {{QStringLiteral("reason"), OnlineFailures::name(f)},
                {QStringLiteral("seconds"), QString::number(*seconds)},
                {QStringLiteral("place"), both ? QStringLiteral("all") : placeName(place)}});
}

void OnlineTranslation::succeeded(const QDateTime& sentAt, Place place) {
    // After a success each kind of failure may be announced again.
    m_notified.clear();
    // Replies can arrive out of order: when a request sent at 12 succeeds before one sent at 10,
    // the later reply must not move the mark back to 10.
    m_lastSuccessSentAt = std::max(m_lastSuccessSentAt, sentAt);
    // A success ends every rest caused by a request sent no later than
    // itself, except the other place's own slow-or-busy rest.
    for (auto it = m_resting.begin(); it != m_resting.end();) {
        // Take an input bar success sent at 50. A screen rest for auth from a request sent at 40
        // ends, one for a timeout sent at 40 stays, and an input bar rest from a request sent at
        // 60 stays as well.
        const Rest& r = it->second;
        const bool otherPlacesOwn =
            it->first != place && (r.failure == OnlineFailure::timeout || r.failure == OnlineFailure::busy);
        if (r.sentAt > sentAt || otherPlacesOwn)
            ++it;
        else
            it = m_resting.erase(it);
    }
}

// Gives the stored rest even when its time is over; restingFailure() is the one that looks at the
// clock.
std::optional<OnlineTranslation::Rest> OnlineTranslation::rest(Place place) const {
    const auto it = m_resting.find(place);
    if (it == m_resting.end()) return std::nullopt;
    return it->second;
}

std::optional<OnlineFailure> OnlineTranslation::restingFailure(Place place) const {
    const auto it = m_resting.find(place);
    // A rest is over at the very moment of until. Its entry stays in the map until a success
    // erases it or a later rest replaces it.
    if (it == m_resting.end() || !(now() < it->second.until)) return std::nullopt;
    return it->second.failure;
}

// --- Warm-up ---

std::optional<QUrl> OnlineTranslation::warmUpURL() const {
    // The cast gives null both without a provider and for one that is not a relay, so neither is
    // warmed up.
    const auto* relay = dynamic_cast<const RelayTranslator*>(m_provider.get());
    if (!relay) return std::nullopt;
    return relay->endpoint;
}

void OnlineTranslation::warmUp() {
    if (!onlineOn() || isOffline()) return;
    const auto url = warmUpURL();
    if (!url) return;
    // Every request sets m_lastContact as well, so a warm-up goes out only after more than
    // kWarmUpIdle seconds without contact. The time is set before sending, which keeps repeated
    // calls from sending again.
    if (now() <= m_lastContact.addSecs(qint64(kWarmUpIdle))) return;
    m_lastContact = now();
    sendWarmUp(*url);
    Log::event(QStringLiteral("online_warm"));
}

// The detached task can outlive this function and its lambda object. The lambda therefore captures
// nothing and takes the URL by value, as parameters are kept in the coroutine frame and captures
// are not.
void OnlineTranslation::sendHead(const QUrl& url) {
    // Without the relay headers; the answer is not read.
    auto head = [](QUrl target) -> Task<void> {
        co_await RelayHttp::perform(ChatCompletions::session(), QNetworkRequest(target), QByteArrayLiteral("HEAD"),
                                    QByteArray(), 5, CancelToken());
    };
    detach(head(url));
}

// --- Notices ---

QString OnlineTranslation::placeName(Place place) {
    return place == Place::inputBar ? QStringLiteral("inputBar") : QStringLiteral("screen");
}

QString OnlineTranslation::message(OnlineFailure failure, Place place) {
    switch (failure) {
    case OnlineFailure::offline: return tr_("Online", "online.notice.offline", "没网，先用本机翻译");
    case OnlineFailure::timeout: return tr_("Online", "online.notice.timeout", "联网翻译太慢，先用本机翻译");
    case OnlineFailure::serviceQuota:
        return tr_("Online", "online.notice.serviceQuota", "联网翻译服务的额度用完了，先用本机翻译");
    case OnlineFailure::busy: return tr_("Online", "online.notice.busy", "联网翻译服务忙，先用本机翻译");
    case OnlineFailure::auth: return tr_("Online", "online.notice.auth", "联网翻译没设好（密钥不对），先用本机翻译");
    case OnlineFailure::dailyLimit:
        return tr_("Online", "online.notice.dailyLimit", "今天的联网翻译字数用完了，明天恢复；先用本机翻译");
    case OnlineFailure::monthLimit:
        return tr_("Online", "online.notice.monthLimit", "本月的联网翻译额度用完了，今天的也用完了；先用本机翻译");
    case OnlineFailure::tooLong:
        // A sentence over its limit is refused whole, whereas a screen batch still sends the
        // leading paragraphs that fit, so the two places need different texts and numbers.
        if (place == Place::inputBar)
            return tr_("Online", "online.notice.tooLongSentence", "这句超过 %1 字，整句用本机翻译").arg(kSentenceLimit);
        return tr_("Online", "online.notice.tooLong", "超过 %1 字的部分用本机翻译").arg(kParagraphBudget);
    case OnlineFailure::badOutput:
    case OnlineFailure::other: break;
    }
    return tr_("Online", "online.notice.other", "联网翻译出错，先用本机翻译");
}
