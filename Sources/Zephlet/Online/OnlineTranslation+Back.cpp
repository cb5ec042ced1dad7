// Back-translations for the input bar's back line: cached and shared like
// sentences, silent on failure, and never a cause for a rest.
#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Online/OnlineCheck.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Online/OnlineUsage.h"
#include "Zephlet/Text/Text.h"

// The cache and the running requests are asked before any check, so a known or pending answer is
// given even while offline, resting or over the limit. Every refusal and every failure comes back
// as the same empty optional.
Task<std::optional<QString>> OnlineTranslation::backTranslate(QString text, QString from, QString to) {
    const QString key = backKey(from, to, text);
    if (const QString* cached = m_backCache.find(key)) co_return *cached;
    if (m_backInFlight.contains(key)) {
        const SharedResult<std::optional<QString>> running = m_backInFlight.value(key);
        co_return co_await running;
    }

    const qsizetype length = Text::characterCount(text);
    if (!onlineOn() || length > kBackLimit || isOffline() || restingFailure(Place::inputBar) || overTodayLimit(length))
        co_return std::nullopt;

    // Nothing suspends between the look-up above and this insertion, so callers with the same key
    // share one request. The slot goes in before runBack starts, because runBack removes it when
    // it ends.
    SharedResult<std::optional<QString>> slot;
    m_backInFlight.insert(key, slot);
    detach(runBack(key, text, from, to, slot));
    co_return co_await slot;
}

// Swallows every exception, since an unset slot would leave its waiters hanging.
Task<void> OnlineTranslation::runBack(QString key, QString text, QString from, QString to,
                                      SharedResult<std::optional<QString>> slot) {
    std::optional<QString> result;
    try {
        result = co_await sendBack(std::move(text), std::move(from), std::move(to));
    } catch (...) {
    }
    // The entry goes and the cache fills before the slot is set, so a waiter that asks again finds
    // a settled state.
    m_backInFlight.remove(key);
    // A failed back-translation is asked online again next time.
    if (result) m_backCache.insert(key, *result);
    slot.set(result);
}

// Uses attempt() without failed() or succeeded(), so a back-translation neither starts a rest nor
// ends one.
Task<std::optional<QString>> OnlineTranslation::sendBack(QString text, QString from, QString to) {
    TermGuard guard(text, QStringLiteral("und"), to, TermGuard::PlaceholderStyle::whiteSquare,
                    TermGuard::Scope::privacy);
    if (guard.unprotectable()) co_return std::nullopt;

    const double started = Platform::clock().monotonic();
    m_lastContact = now();

    OnlineRequest request;
    request.texts.append(guard.masked());
    request.from = from;
    request.to = to;
    request.isBack = true;

    const Attempt sent = co_await attempt(std::move(request));
    if (!sent.result) {
        Log::event(
            QStringLiteral("online_back_failed"),
            {{QStringLiteral("reason"), OnlineFailures::name(sent.failure)}, {QStringLiteral("ms"), Log::ms(started)}});
        co_return std::nullopt;
    }
    const OnlineResult& result = *sent.result;

    // Counted before the answer is judged, so a rejected one is charged too. The length is that of
    // the unmasked text.
    m_usage->spend(Text::characterCount(text), false, result.quota);
    std::optional<QString> restored;
    // An empty list leaves restored unset, which ends as badOutput below.
    if (!result.translations.isEmpty()) restored = cleanAnswer(guard.restore(result.translations.first()));
    if (!restored || !OnlineCheck::acceptable(*restored, text, from, to)) {
        Log::event(QStringLiteral("online_back_failed"),
                   {{QStringLiteral("reason"), QStringLiteral("badOutput")}, {QStringLiteral("ms"), Log::ms(started)}});
        co_return std::nullopt;
    }
    Log::event(QStringLiteral("online_back"), {{QStringLiteral("ms"), Log::ms(started)}});
    co_return restored;
}
