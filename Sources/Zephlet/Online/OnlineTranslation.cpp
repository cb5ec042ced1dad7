// The service itself and its sentence translation. The call with its hedge,
// rests and the warm-up live in OnlineTranslation+Call.cpp; paragraphs and
// back-translations in their own files.
#include "Zephlet/Online/OnlineTranslation.h"

#include <QTimeZone>

#include "Platform/Platform.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Online/NetworkStatus.h"
#include "Zephlet/Online/OnlineCheck.h"
#include "Zephlet/Online/OnlineUsage.h"
#include "Zephlet/Online/RelayTranslator.h"
#include "Zephlet/Online/UsageHistoryModel.h"
#include "Zephlet/Text/CleanForDocument.h"
#include "Zephlet/Text/Glossary/GlossaryCheck.h"
#include "Zephlet/Text/LanguageTag.h"
#include "Zephlet/Text/Text.h"
#include "Zephlet/Text/TranslationText.h"

namespace {

const QChar kKeySeparator(0x0001);

QDateTime distantPast() { return QDateTime(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc()); }

// The scalar that starts at `i` and its length in UTF-16 units.
std::pair<char32_t, qsizetype> scalarAt(const QString& text, qsizetype i) {
    if (QChar::isHighSurrogate(text[i].unicode()) && i + 1 < text.size() &&
        QChar::isLowSurrogate(text[i + 1].unicode()))
        return {QChar::surrogateToUcs4(text[i], text[i + 1]), 2};
    return {text[i].unicode(), 1};
}

// The scalar that ends just before `end` and its length in UTF-16 units.
std::pair<char32_t, qsizetype> scalarBefore(const QString& text, qsizetype end) {
    if (QChar::isLowSurrogate(text[end - 1].unicode()) && end >= 2 && QChar::isHighSurrogate(text[end - 2].unicode()))
        return {QChar::surrogateToUcs4(text[end - 2], text[end - 1]), 2};
    return {text[end - 1].unicode(), 1};
}

// The text without punctuation (Unicode P*) at either end.
QString trimmedOfPunctuation(const QString& text) {
    qsizetype start = 0;
    while (start < text.size()) {
        const auto [c, size] = scalarAt(text, start);
        if (!QChar::isPunct(c)) break;
        start += size;
    }
    qsizetype end = text.size();
    while (end > start) {
        const auto [c, size] = scalarBefore(text, end);
        if (!QChar::isPunct(c)) break;
        end -= size;
    }
    return text.mid(start, end - start);
}

} // namespace

// --- Sentence ---

OnlineTranslation::Sentence OnlineTranslation::Sentence::translated(QString text, GlossaryOutcome glossary) {
    Sentence s;
    s.m_kind = Kind::translated;
    s.m_text = std::move(text);
    s.m_glossary = std::move(glossary);
    return s;
}

OnlineTranslation::Sentence OnlineTranslation::Sentence::term(QString text) {
    Sentence s;
    s.m_kind = Kind::term;
    s.m_text = std::move(text);
    return s;
}

OnlineTranslation::Sentence OnlineTranslation::Sentence::failed(OnlineFailure failure) {
    Sentence s;
    s.m_kind = Kind::failed;
    s.m_failure = failure;
    return s;
}

bool OnlineTranslation::Sentence::operator==(const Sentence& other) const {
    if (m_kind != other.m_kind) return false;
    switch (m_kind) {
    case Kind::translated: return m_text == other.m_text && m_glossary == other.m_glossary;
    case Kind::term: return m_text == other.m_text;
    case Kind::failed: return m_failure == other.m_failure;
    }
    return false;
}

// --- The service ---

OnlineTranslation& OnlineTranslation::shared() {
    // Never destroyed: translations in flight may end during shut-down.
    static OnlineTranslation* instance = [] {
        std::shared_ptr<const OnlineTranslating> provider;
        if (auto relay = RelayTranslator::fromBundle()) provider = std::make_shared<RelayTranslator>(std::move(*relay));
        return new OnlineTranslation(std::move(provider), Prefs::shared(), Defaults::standard());
    }();
    return *instance;
}

OnlineTranslation::OnlineTranslation(std::shared_ptr<const OnlineTranslating> provider, Prefs& prefs,
                                     Defaults& usageDefaults)
    : m_provider(std::move(provider)), m_prefs(prefs), m_lastContact(distantPast()),
      m_lastSuccessSentAt(distantPast()) {
    now = [] { return Platform::clock().now(); };
    m_usage = std::make_unique<OnlineUsage>(usageDefaults, [this] { return now(); });
    isOffline = &OnlineTranslation::systemIsOffline;
    hedgeTiming = &OnlineTranslation::defaultHedgeTiming;
    // The figures shown to the user are fetched again.
    quotaUsedUp = [] { detach(UsageHistoryModel::shared().refresh()); };
    sendWarmUp = &OnlineTranslation::sendHead;
}

OnlineTranslation::OnlineTranslation() : OnlineTranslation(nullptr, Prefs::shared(), Defaults::standard()) {}

OnlineTranslation::~OnlineTranslation() = default;

QString OnlineTranslation::serviceName() const {
    const auto* relay = dynamic_cast<const RelayTranslator*>(m_provider.get());
    return relay ? relay->serviceName : QString();
}

void OnlineTranslation::setProviderForTesting(std::optional<QString> serviceName) {
    if (!serviceName) {
        m_provider.reset();
        return;
    }
    auto relay = std::make_shared<RelayTranslator>();
    relay->serviceName = *serviceName;
    relay->session = &ChatCompletions::session();
    m_provider = std::move(relay);
}

bool OnlineTranslation::toneApplies() const {
    return dynamic_cast<const RelayTranslator*>(m_provider.get()) != nullptr;
}

bool OnlineTranslation::systemIsOffline() { return NetworkStatus::shared().offline(); }

std::optional<QString> OnlineTranslation::cleanAnswer(const std::optional<QString>& restored) {
    if (!restored) return std::nullopt;
    QString clean = Text::cleanForDocument(*restored);
    if (clean.isEmpty()) return std::nullopt;
    return clean;
}

bool OnlineTranslation::onlineOn() const { return m_provider && m_prefs.onlineTranslation() == true; }

bool OnlineTranslation::announce(OnlineFailure failure) {
    if (m_notified.contains(failure)) return false;
    m_notified.insert(failure);
    return true;
}

bool OnlineTranslation::overTodayLimit(qint64 length) {
    // The watch's share does not apply here; the meter refreshes first
    // (after midnight the count in memory is yesterday's).
    return !m_usage->canSpend(length, false);
}

OnlineFailure OnlineTranslation::limitFailure() {
    const auto current = m_usage->current();
    return current && (current->reduced || m_usage->usedUpToday()) ? OnlineFailure::monthLimit
                                                                   : OnlineFailure::dailyLimit;
}

// --- Pure rules ---

std::optional<QString> OnlineTranslation::termShortcut(const QString& text, const UserGlossary& glossary,
                                                       const QString& to) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    const QList<GlossaryEntry> entries = glossary.candidates(to);
    const auto match = [&](const QString& candidate) -> std::optional<QString> {
        for (const GlossaryEntry& entry : entries)
            if (QString::compare(entry.source, candidate, Qt::CaseInsensitive) == 0)
                return entry.target.value_or(trimmed);
        return std::nullopt;
    };
    if (auto found = match(trimmed)) return found;
    const QString bare = trimmedOfPunctuation(trimmed);
    if (bare.isEmpty() || bare == trimmed) return std::nullopt;
    return match(bare);
}

OnlineTranslation::Prepared OnlineTranslation::prepare(const QString& text, const QString& from, const QString& to,
                                                       const UserGlossary& glossary) {
    // Chinese shop slang reads better to the relay in plain words; the
    // user's own terms keep their wording.
    const QString source = LanguageTag::languageCode(from) == QLatin1String("zh")
                               ? TermGuard::normalizeChineseSlang(text, glossary.sources(to))
                               : text;
    // "und": the guard judges the text itself. Online, only URLs, e-mail
    // addresses, handles, hashtags and paths are protected.
    TermGuard guard(source, QStringLiteral("und"), to, TermGuard::PlaceholderStyle::whiteSquare,
                    TermGuard::Scope::privacy);
    GlossaryHits hits = guard.unprotectable() ? GlossaryHits::none() : glossary.hits(guard.masked(), to);
    return Prepared{std::move(guard), std::move(hits)};
}

QString OnlineTranslation::cacheKey(const QString& from, const QString& to, Tone tone, const QString& fingerprint,
                                    const QString& text) {
    return QStringList{from, to, tone.rawValue(), fingerprint, text}.join(kKeySeparator);
}

QString OnlineTranslation::backKey(const QString& from, const QString& to, const QString& text) {
    return QStringList{from, to, text}.join(kKeySeparator);
}

// --- Sentences ---

Task<OnlineTranslation::Sentence> OnlineTranslation::translateSentence(QString text, QString from, QString to,
                                                                       Tone tone, UserGlossary glossary) {
    if (!onlineOn()) co_return Sentence::failed(OnlineFailure::other);

    // A sentence that is a glossary term needs no translation at all.
    if (glossaryApplies())
        if (auto term = termShortcut(text, glossary, to)) co_return Sentence::term(*term);

    const UserGlossary inUse = glossaryApplies() ? glossary : UserGlossary::empty();
    Prepared prepared = prepare(text, from, to, inUse);
    const QString key = cacheKey(from, to, tone, prepared.hits.fingerprint(), text);

    // A finished or running translation answers before any other check, so
    // it is given even while offline, resting or over the limit.
    if (const Sentence* cached = m_cache.find(key)) co_return *cached;
    if (m_inFlight.contains(key)) {
        const SharedResult<Sentence> running = m_inFlight.value(key);
        co_return co_await running;
    }

    const qsizetype length = Text::characterCount(text);
    if (length > kSentenceLimit) co_return Sentence::failed(OnlineFailure::tooLong);
    if (isOffline()) co_return Sentence::failed(OnlineFailure::offline);
    if (const auto resting = restingFailure(Place::inputBar)) co_return Sentence::failed(*resting);
    if (overTodayLimit(length)) co_return Sentence::failed(limitFailure());

    // No suspension lies between the look-up above and this insertion, so
    // callers with the same key always share one request.
    SharedResult<Sentence> slot;
    m_inFlight.insert(key, slot);
    detach(runSentence(key, text, std::move(prepared), from, to, tone, slot));
    co_return co_await slot;
}

Task<void> OnlineTranslation::runSentence(QString key, QString text, Prepared prepared, QString from, QString to,
                                          Tone tone, SharedResult<Sentence> slot) {
    // Runs to its end whatever becomes of the caller that started it; its
    // result still fills the cache.
    Sentence result = Sentence::failed(OnlineFailure::other);
    try {
        result = co_await send(std::move(text), std::move(prepared), std::move(from), std::move(to), tone);
    } catch (...) {
        // send() reports its own failures; anything else must not leave the
        // waiters hanging.
    }
    m_inFlight.remove(key);
    // Terms and failures are never cached.
    if (result.isTranslated()) remember(key, result);
    slot.set(result);
}

void OnlineTranslation::remember(const QString& key, const Sentence& sentence) { m_cache.insert(key, sentence); }

Task<OnlineTranslation::Sentence> OnlineTranslation::send(QString text, Prepared prepared, QString from, QString to,
                                                          Tone tone) {
    if (!m_provider) co_return Sentence::failed(OnlineFailure::other);
    if (prepared.guard.unprotectable()) {
        Log::event(QStringLiteral("online_skipped"), {{QStringLiteral("reason"), QStringLiteral("unprotectable")}});
        co_return Sentence::failed(OnlineFailure::badOutput);
    }

    const double started = Platform::clock().monotonic();
    const QDateTime sentAt = now();
    m_lastContact = sentAt;

    OnlineRequest request;
    request.texts.append(prepared.guard.masked());
    request.from = from;
    request.to = to;
    request.tone = tone;
    request.terms = prepared.hits.terms();

    const Attempt sent = co_await attempt(std::move(request));
    if (!sent.result) {
        failed(sent.failure, started, sentAt, Place::inputBar);
        co_return Sentence::failed(sent.failure);
    }
    const OnlineResult& result = *sent.result;

    const qsizetype length = Text::characterCount(text);
    // Counted whatever the answer is worth: the relay has done the work.
    m_usage->spend(length, false, result.quota);

    std::optional<QString> restored;
    if (!result.translations.isEmpty()) restored = cleanAnswer(prepared.guard.restore(result.translations.first()));
    if (!restored || !OnlineCheck::acceptable(*restored, text, from, to)) {
        Log::event(QStringLiteral("online_failed"),
                   {{QStringLiteral("reason"), QStringLiteral("badOutput")}, {QStringLiteral("ms"), Log::ms(started)}});
        co_return Sentence::failed(OnlineFailure::badOutput);
    }

    Log::event(QStringLiteral("online_translated"),
               {{QStringLiteral("ms"), Log::ms(started)}, {QStringLiteral("chars"), QString::number(length)}});
    succeeded(sentAt, Place::inputBar);

    // The glossary is judged on the tidied form; the caller tidies what it
    // shows and gets the restored text as it came.
    const GlossaryOutcome outcome = GlossaryCheck::outcome(TranslationText::tidy(*restored, to), prepared.hits, to);
    const GlossaryHits& hits = prepared.hits;
    if (!hits.keeps.isEmpty() || !hits.pairs.isEmpty() || !hits.overflow.isEmpty())
        Log::event(
            QStringLiteral("glossary_online"),
            {{QStringLiteral("terms"), QString::number(hits.terms().size())},
             {QStringLiteral("missed"),
              outcome.kind() == GlossaryOutcome::Kind::applied ? QStringLiteral("false") : QStringLiteral("true")}});
    co_return Sentence::translated(*restored, outcome);
}
