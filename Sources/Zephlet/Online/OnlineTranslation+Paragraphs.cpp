// Paragraph batches of screen captures and watched windows.
#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Online/OnlineCheck.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Online/OnlineUsage.h"
#include "Zephlet/Text/Text.h"

Task<OnlineTranslation::Paragraphs> OnlineTranslation::translateParagraphs(QStringList paragraphs, QString from,
                                                                           QString to, bool callerPlaceholders,
                                                                           bool forWatch, UserGlossary glossary,
                                                                           Partial partial) {
    // The relay answers a batch whole: nothing to hand over early.
    (void)partial;
    Paragraphs out;
    out.results = QList<std::optional<QString>>(paragraphs.size());
    if (!onlineOn()) {
        out.failure = OnlineFailure::other;
        co_return out;
    }
    // Nothing to translate is no paragraph that is too long.
    if (paragraphs.isEmpty()) co_return out;

    // As many paragraphs as fit the budget, from the start; the first that
    // does not fit ends the batch even when a later one would fit.
    qsizetype taken = 0;
    qsizetype budgetUsed = 0;
    QList<qsizetype> lengths;
    for (const QString& paragraph : paragraphs) {
        const qsizetype length = Text::characterCount(paragraph);
        if (budgetUsed + length > kParagraphBudget) break;
        budgetUsed += length;
        lengths.append(length);
        ++taken;
    }
    if (taken == 0) {
        out.failure = OnlineFailure::tooLong;
        co_return out;
    }
    if (isOffline()) {
        out.failure = OnlineFailure::offline;
        co_return out;
    }

    std::optional<OnlineFailure> refused = restingFailure(Place::screen);
    if (!refused && !m_usage->canSpend(budgetUsed, forWatch)) refused = limitFailure();
    if (refused) {
        // The watch is told when its share of the day is spent.
        const bool limit = *refused == OnlineFailure::dailyLimit || *refused == OnlineFailure::monthLimit;
        if (forWatch && limit && onWatchLimit) onWatchLimit();
        out.failure = refused;
        co_return out;
    }

    QList<TermGuard> guards;
    QList<qsizetype> sent; // input indices of the paragraphs that go out
    for (qsizetype i = 0; i < taken; ++i) {
        guards.append(TermGuard(paragraphs[i], QStringLiteral("und"), to, TermGuard::PlaceholderStyle::whiteSquare,
                                TermGuard::Scope::privacy, callerPlaceholders));
        if (!guards.last().unprotectable()) sent.append(i);
    }
    if (sent.isEmpty()) co_return out;

    const double started = Platform::clock().monotonic();
    const QDateTime sentAt = now();
    m_lastContact = sentAt;

    OnlineRequest request;
    for (qsizetype i : sent)
        request.texts.append(guards[i].masked());
    request.from = from;
    request.to = to;
    request.isScreen = true;
    // Paragraph batches send only terms to keep as written.
    const UserGlossary keeps = glossaryApplies() ? glossary.keepsOnly() : UserGlossary::empty();
    if (!keeps.entries().isEmpty()) {
        QList<GlossaryHits> hits;
        for (const QString& masked : std::as_const(request.texts))
            hits.append(keeps.hits(masked, to));
        request.terms = UserGlossary::terms(hits);
    }

    const Attempt attempted = co_await attempt(std::move(request));
    if (!attempted.result) {
        // The rest itself refreshes the usage figures for the limits; the
        // watch hears of those through the next batch's refusal.
        failed(attempted.failure, started, sentAt, Place::screen);
        out.failure = attempted.failure;
        co_return out;
    }
    const OnlineResult& result = *attempted.result;

    qint64 sentLength = 0;
    for (qsizetype i : sent)
        sentLength += lengths[i];
    m_usage->spend(sentLength, forWatch, result.quota);

    for (qsizetype j = 0; j < sent.size() && j < result.translations.size(); ++j) {
        const qsizetype i = sent[j];
        const auto restored = cleanAnswer(guards[i].restore(result.translations[j]));
        if (restored && OnlineCheck::acceptable(*restored, paragraphs[i], from, to)) out.results[i] = *restored;
    }
    qsizetype rejected = 0;
    for (qsizetype i = 0; i < taken; ++i)
        if (!out.results[i]) ++rejected;
    Log::event(QStringLiteral("online_translated"), {{QStringLiteral("ms"), Log::ms(started)},
                                                     {QStringLiteral("chars"), QString::number(budgetUsed)},
                                                     {QStringLiteral("paragraphs"), QString::number(sent.size())},
                                                     {QStringLiteral("rejected"), QString::number(rejected)}});
    succeeded(sentAt, Place::screen);
    // A batch cut by the budget says so next to what it did get; the caller
    // translates the rest on the device.
    if (taken < paragraphs.size()) out.failure = OnlineFailure::tooLong;
    co_return out;
}
