/*
 * Runs guarded texts through a translator and turns the answers into finished text. A text goes
 * out in its masked form, the guard puts its terms back, and tidy() settles spacing and Chinese
 * script. When the terms cannot be restored, weaker protection or none is tried, so that a
 * translation still comes back. The logic works on two callables, Batch and Single, which
 * sessionBatch() and sessionSingle() build from a platform session. Coroutine arguments are passed
 * by value so that they outlive each suspension.
 */
#include "Zephlet/Text/TranslationText.h"

#include <QHash>
#include <QRegularExpression>

#include "Zephlet/Core/Log.h"
#include "Zephlet/Text/Glossary/GlossaryCheck.h"
#include "Zephlet/Text/LanguageTag.h"
#include "Zephlet/Text/ScriptTransform.h"
#include "Zephlet/Text/TextRecognizer.h"

namespace TranslationText {

namespace {

bool protectsNothing(const TermGuard& guard) {
    return guard.slots().isEmpty() && guard.rewrites().isEmpty() && !guard.tail();
}

// A client identifier as a position: a base-10 integer with an optional
// sign, nothing else.
std::optional<qsizetype> position(const std::optional<QString>& identifier) {
    if (!identifier) return std::nullopt;
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
    if (!integer.match(*identifier).hasMatch()) return std::nullopt;
    bool ok = false;
    const qlonglong value = identifier->toLongLong(&ok);
    // The pattern admits any number of digits, so a value too large for 64 bits is turned away
    // here.
    if (!ok) return std::nullopt;
    return qsizetype(value);
}

Task<QList<std::optional<QString>>> batchThroughSession(std::shared_ptr<Platform::TranslationSession> session,
                                                        QStringList texts) {
    QList<Platform::TranslationRequest> requests;
    requests.reserve(texts.size());
    // Each request carries its index as identifier, so responses are matched by that and may
    // arrive in any order.
    for (qsizetype i = 0; i < texts.size(); ++i)
        requests.append({texts.at(i), QString::number(i)});
    const QList<Platform::TranslationResponse> responses = co_await session->translations(requests);
    QHash<qsizetype, QString> byPosition;
    for (const auto& response : responses) {
        // A response without a usable identifier is dropped, and of two with the same one the
        // later wins.
        if (auto at = position(response.clientIdentifier)) byPosition.insert(*at, response.targetText);
    }
    QList<std::optional<QString>> results;
    results.reserve(texts.size());
    // Gives one entry per text, empty where no response came; positions outside the list are never
    // looked up.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        auto it = byPosition.constFind(i);
        results.append(it == byPosition.constEnd() ? std::nullopt : std::optional<QString>(*it));
    }
    co_return results;
}

Task<QString> singleThroughSession(std::shared_ptr<Platform::TranslationSession> session, QString text) {
    const Platform::TranslationResponse response = co_await session->translate(text);
    co_return response.targetText;
}

// The guard for one input-bar text.
TermGuard guardFor(const QString& text, const QString& from, const QString& to, const QList<Text::Range>& keeping,
                   const TermGuard::Rewriting& rewriting) {
    return TermGuard(text, from, to, TermGuard::PlaceholderStyle::whiteSquare, TermGuard::Scope::full, false, keeping,
                     rewriting);
}

QString maximal(const QString& language) {
    const QString identifier = LanguageTag::maximalIdentifier(language);
    return identifier.isEmpty() ? language : identifier;
}

} // namespace

// Only language codes are compared, so script and region play no part. Within translate() this
// decides whether glossary pairs are rewritten before translation or left out.
bool rewritesGlossary(const QString& from, const QString& to) {
    const QString source = LanguageTag::languageCode(from);
    const QString target = LanguageTag::languageCode(to);
    return (source == u"zh" && target == u"en") || (source == u"en" && target == u"zh");
}

// Spacing is settled first, then the script. Targets in neither Hans nor Hant, and conversions
// that yield nothing, keep the spaced text.
QString tidy(const QString& text, const QString& target) {
    const QString spaced = TextRecognizer::tidyCJKSpacing(text);
    const QString script = LanguageTag::maximalScript(target);
    std::optional<QString> converted;
    if (script == u"Hans") {
        converted = ScriptTransform::toSimplified(spaced);
    } else if (script == u"Hant") {
        converted = ScriptTransform::toTraditional(spaced);
    }
    return converted ? *converted : spaced;
}

// Makes at most one further translation. A guard that protects nothing returns the answer
// untouched; otherwise a failed check leads to a translation of the plain head, with the tail
// added afterwards because it was not part of that request.
Task<QString> restore(QString translation, TermGuard guard, Single translate) {
    if (protectsNothing(guard)) co_return translation;
    if (auto restored = guard.restore(translation)) co_return *restored;
    Log::event(QStringLiteral("term_guard_fallback"));
    const QString plain = co_await translate(guard.plainHead());
    co_return guard.appendTail(plain);
}

Task<QString> restore(QString translation, TermGuard guard, std::shared_ptr<Platform::TranslationSession> session) {
    Single single = sessionSingle(std::move(session));
    co_return co_await restore(std::move(translation), std::move(guard), single);
}

// Tries protection in falling order, at most three translations in all: with keeps and rewrites,
// with keeps only, then the plain head. The middle step is skipped when there is nothing to
// rewrite.
Task<Translated> translate(QString text, QString from, QString to, GlossaryHits glossary, Single translate) {
    const bool rewrites = rewritesGlossary(from, to);
    QList<Text::Range> keeping;
    for (const GlossaryMatch& match : glossary.keeps)
        keeping.append(match.range);
    TermGuard::Rewriting rewriting;
    if (rewrites) {
        for (const GlossaryMatch& match : glossary.pairs)
            rewriting.emplace(match.range, match.target); // first wins
    }

    const TermGuard guard = guardFor(text, from, to, keeping, rewriting);
    const QString first = co_await translate(guard.masked());
    QString result;
    if (auto restored = guard.restore(first)) {
        result = *restored;
    } else if (!rewriting.empty()) {
        Log::event(QStringLiteral("glossary_rewrite_fallback"));
        // A required rewrite that went missing can be what failed the check, so the caller's
        // rewrites are dropped while the kept ranges stay protected.
        const TermGuard keepsOnly = guardFor(text, from, to, keeping, {});
        const QString second = co_await translate(keepsOnly.masked());
        result = co_await restore(second, keepsOnly, translate);
    } else {
        // The check fails again here, as the guard is immutable, which leads to the plain
        // translation; a guard that protects nothing accepts the first answer as it is.
        result = co_await restore(first, guard, translate);
    }

    Translated out{tidy(result, to), GlossaryOutcome::none()};
    if (glossary.isEmpty()) {
        out.glossary = GlossaryOutcome::none();
    } else if (rewrites) {
        // The check reads the tidied text, so it sees the same spacing and script as the user.
        out.glossary = GlossaryCheck::outcome(out.text, glossary, maximal(to));
    } else if (glossary.pairs.isEmpty() && std::all_of(glossary.overflow.begin(), glossary.overflow.end(),
                                                       [](const GlossaryMatch& match) { return match.keeps; })) {
        // Kept terms were protected for any language pair, so they can be checked as long as no
        // pair is involved, in the overflow either.
        out.glossary = GlossaryCheck::outcome(out.text, glossary.keepsOnly(), maximal(to));
    } else {
        // Reached when a pair was matched but the languages are not Chinese and English: from
        // English to French, say, the pair was never applied.
        out.glossary = GlossaryOutcome::needsOnline();
    }
    co_return out;
}

// Returns one text per guard, in the same order. The whole list goes out in one batch, and only
// failed entries cost a further call, awaited one after another.
Task<QStringList> translate(QList<TermGuard> guards, QString to, Batch batch, Single single) {
    QStringList masked;
    masked.reserve(guards.size());
    for (const TermGuard& guard : guards)
        masked.append(guard.masked());
    const QList<std::optional<QString>> answers = co_await batch(masked);

    QStringList out;
    out.reserve(guards.size());
    for (qsizetype i = 0; i < guards.size(); ++i) {
        // A batch result shorter than the request counts as unanswered from its end on.
        std::optional<QString> answer = i < answers.size() ? answers.at(i) : std::nullopt;
        // An empty answer to a real text is no translation: the text counts
        // as unanswered.
        if (answer && answer->trimmed().isEmpty() && !masked.at(i).trimmed().isEmpty()) answer.reset();
        if (!answer) {
            // An unanswered text is translated again on its own, unprotected,
            // as when its placeholders were lost: showing nothing would lose
            // the text.
            Log::event(QStringLiteral("term_guard_fallback"));
            const QString plain = co_await single(guards.at(i).plainHead());
            out.append(tidy(guards.at(i).appendTail(plain), to));
            continue;
        }
        // The answer may still have lost its placeholders, in which case this makes the single
        // call itself.
        const QString restored = co_await restore(*answer, guards.at(i), single);
        out.append(tidy(restored, to));
    }
    co_return out;
}

Task<QStringList> translate(QList<TermGuard> guards, std::shared_ptr<Platform::TranslationSession> session,
                            QString to) {
    Batch batch = sessionBatch(session);
    Single single = sessionSingle(session);
    co_return co_await translate(std::move(guards), std::move(to), batch, single);
}

Batch sessionBatch(std::shared_ptr<Platform::TranslationSession> session) {
    // The lambda is no coroutine itself: it hands a copy of the session to one, so the session
    // stays alive even if the lambda is destroyed before the task finishes.
    return [session](QStringList texts) { return batchThroughSession(session, std::move(texts)); };
}

Single sessionSingle(std::shared_ptr<Platform::TranslationSession> session) {
    return [session](QString text) { return singleThroughSession(session, std::move(text)); };
}

} // namespace TranslationText
