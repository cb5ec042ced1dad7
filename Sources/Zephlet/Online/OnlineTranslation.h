#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "Foundation/Async.h"
#include "Foundation/SharedResult.h"
#include "Zephlet/Core/Tone.h"
#include "Zephlet/Online/FifoCache.h"
#include "Zephlet/Online/OnlineFailure.h"
#include "Zephlet/Online/OnlineRequest.h"
#include "Zephlet/Text/Glossary/GlossaryHits.h"
#include "Zephlet/Text/Glossary/GlossaryOutcome.h"
#include "Zephlet/Text/Glossary/UserGlossary.h"
#include "Zephlet/Text/TermGuard.h"

class Defaults;
class OnlineTranslating;
class OnlineUsage;
class Prefs;

// The one gateway of online translation: sentences of the input bar,
// paragraphs of screen captures and watched windows, and back-translations.
// It owns the relay client, the usage meter and everything kept between
// calls: result caches, requests in flight, the places resting after a
// failure, the last contact with the relay and the failures already shown.
//
// Nothing protected leaves the machine: every text goes out as the masked
// text of a privacy-scope TermGuard, and every answer must pass OnlineCheck
// and the guard's restore before it is used. The translations never throw;
// failures come back as values and the caller keeps its on-device
// translation. Main thread only. An instance must outlive the calls made on
// it (the shared one lives for the whole process).
class OnlineTranslation {
public:
    // Where a translation was asked; rests and the too-long notice are kept
    // per place.
    enum class Place { inputBar, screen };

    // The outcome of one sentence.
    class Sentence {
    public:
        enum class Kind { translated, term, failed };

        // The restored translation and how the glossary fared.
        static Sentence translated(QString text, GlossaryOutcome glossary);
        // The whole text is a glossary term; `text` goes in its place.
        static Sentence term(QString text);
        static Sentence failed(OnlineFailure failure);

        Kind kind() const { return m_kind; }
        bool isTranslated() const { return m_kind == Kind::translated; }
        // The translation or the term (empty for a failure).
        const QString& text() const { return m_text; }
        const GlossaryOutcome& glossary() const { return m_glossary; }
        // The failure, for `failed` only.
        std::optional<OnlineFailure> failure() const {
            return m_kind == Kind::failed ? std::optional(m_failure) : std::nullopt;
        }

        bool operator==(const Sentence& other) const;

    private:
        Kind m_kind = Kind::failed;
        QString m_text;
        GlossaryOutcome m_glossary;
        OnlineFailure m_failure = OnlineFailure::other;
    };

    // A paragraph batch: one entry per input paragraph (empty where the
    // caller keeps its on-device translation) and the first reason that kept
    // some or all of them from being translated online.
    struct Paragraphs {
        QList<std::optional<QString>> results;
        std::optional<OnlineFailure> failure;
        bool operator==(const Paragraphs&) const = default;
    };

    // Why and until when a place rests after a failure.
    struct Rest {
        OnlineFailure failure = OnlineFailure::other;
        QDateTime until;
        QDateTime sentAt; // send time of the request that failed
        bool operator==(const Rest&) const = default;
    };

    // A sentence made ready to send: its guard and the glossary terms found
    // in the masked text.
    struct Prepared {
        TermGuard guard;
        GlossaryHits hits;
    };

    struct HedgeTiming {
        double delay = 0;    // seconds before the second attempt
        double deadline = 0; // seconds before the call gives up
        bool operator==(const HedgeTiming&) const = default;
    };

    static constexpr int kSentenceLimit = 1000;   // characters sent for one sentence
    static constexpr int kParagraphBudget = 3000; // characters of one paragraph batch
    static constexpr int kBackLimit = 4000;       // characters of one back-translation
    static constexpr int kCacheLimit = 64;
    static constexpr double kWarmUpIdle = 60; // seconds without contact before a warm-up

    static OnlineTranslation& shared();

    // No provider, over the shared settings store.
    OnlineTranslation();
    // `provider` may be null (no relay configured). The usage meter is made
    // over `usageDefaults`.
    OnlineTranslation(std::shared_ptr<const OnlineTranslating> provider, Prefs& prefs, Defaults& usageDefaults);
    ~OnlineTranslation();
    OnlineTranslation(const OnlineTranslation&) = delete;
    OnlineTranslation& operator=(const OnlineTranslation&) = delete;

    // One sentence typed in the input bar, with its tone and the user's
    // glossary. Languages are identifiers ("en", "zh-Hans").
    Task<Sentence> translateSentence(QString text, QString from, QString to, Tone tone, UserGlossary glossary);
    // Hands over one paragraph's translation (input index, text) before the
    // batch ends. Only a provider that delivers translations one by one
    // calls it; the relay answers a batch whole, so with the relay it is
    // never called and the results come only in the returned batch.
    using Partial = std::function<void(qsizetype index, const QString& text)>;

    // A batch of paragraphs read from a screen capture or a watched window,
    // as many as fit 3,000 characters in one request. `callerPlaceholders`:
    // the paragraphs carry tokens of their own that must survive. An empty
    // batch asks nothing and reports no failure.
    Task<Paragraphs> translateParagraphs(QStringList paragraphs, QString from, QString to, bool callerPlaceholders,
                                         bool forWatch, UserGlossary glossary, Partial partial = {});
    // The back-translation of a translation, for the bar's back line; none
    // when it cannot or may not be made. Never rests a place.
    Task<std::optional<QString>> backTranslate(QString text, QString from, QString to);

    // Opens the connection to the relay when it has been idle for more than
    // a minute.
    void warmUp();

    // The notice text of a failure at a place.
    static QString message(OnlineFailure failure, Place place);
    // A place as written in log fields ("inputBar", "screen").
    static QString placeName(Place place);

    // Whether a relay is configured. Tones and glossary terms apply online
    // exactly when the relay client is the provider.
    bool hasProvider() const { return m_provider != nullptr; }
    bool toneApplies() const;
    bool glossaryApplies() const { return toneApplies(); }
    const std::shared_ptr<const OnlineTranslating>& provider() const { return m_provider; }
    // The name of the AI service behind the relay, shown to users; empty
    // without a provider.
    QString serviceName() const;
    // Tests: act as if a relay of that service name were configured (none:
    // no provider). Such a relay has no address; a call to it fails.
    void setProviderForTesting(std::optional<QString> serviceName);

    // The failure of the place's rest while it lasts.
    std::optional<OnlineFailure> restingFailure(Place place) const;
    std::optional<Rest> rest(Place place) const;

    OnlineUsage& usage() { return *m_usage; }

    // Failures whose notice callers have shown since the last success.
    // Callers show a notice only when announce() says it is new.
    const QSet<OnlineFailure>& notified() const { return m_notified; }
    bool announce(OnlineFailure failure);

    // Hooks, with the program's defaults.
    std::function<void()> onWatchLimit; // set by the watch
    std::function<void()> quotaUsedUp;  // the daily or monthly limit was met
    std::function<bool()> isOffline;    // default: systemIsOffline
    std::function<QDateTime()> now;     // default: the platform clock
    std::function<HedgeTiming(const OnlineRequest&)> hedgeTiming;
    std::function<void(const QUrl&)> sendWarmUp; // default: a HEAD request, 5 s

    // --- The pure rules, open for their tests. ---

    // The glossary term a whole sentence is, if any: what to put in its
    // place (the entry's target, or the text as typed for a kept term).
    static std::optional<QString> termShortcut(const QString& text, const UserGlossary& glossary, const QString& to);
    // The sentence guarded for the relay (privacy scope) with the glossary
    // terms in its masked text.
    static Prepared prepare(const QString& text, const QString& from, const QString& to, const UserGlossary& glossary);
    // Source, target, tone, glossary fingerprint and text joined by U+0001.
    static QString cacheKey(const QString& from, const QString& to, Tone tone, const QString& fingerprint,
                            const QString& text);
    static QString backKey(const QString& from, const QString& to, const QString& text);
    // When the hedge attempt starts and when a call gives up.
    static HedgeTiming defaultHedgeTiming(const OnlineRequest& request);
    // Any error of a call as an online failure.
    static OnlineFailure failure(const std::exception_ptr& error);
    // Seconds a failure rests, and whether it rests both places.
    static std::optional<int> restSeconds(OnlineFailure failure);
    static bool restsBothPlaces(OnlineFailure failure);
    // Whether the machine has no network path (NetworkStatus's flag).
    static bool systemIsOffline();
    // A restored answer of the relay as it may reach the user's document
    // (Text::cleanForDocument), or nothing when nothing is left of it: such
    // an answer is bad output. Applied before the output check.
    static std::optional<QString> cleanAnswer(const std::optional<QString>& restored);

    // Cached sentences and back-translations (tests and diagnostics).
    qsizetype cachedSentences() const { return m_cache.size(); }
    qsizetype cachedBackTranslations() const { return m_backCache.size(); }
    const QDateTime& lastContact() const { return m_lastContact; }

    // A provider is configured and the user switched online translation on
    // (an unmade choice counts as off).
    bool onlineOn() const;

private:
    // Whether `length` more characters would pass today's limit (the relay's
    // when current, else the daily allowance), counted from today's figures,
    // or the relay said the month is used up for today; and the failure of
    // going past it.
    bool overTodayLimit(qint64 length);
    OnlineFailure limitFailure();

    Task<void> runSentence(QString key, QString text, Prepared prepared, QString from, QString to, Tone tone,
                           SharedResult<Sentence> slot);
    Task<Sentence> send(QString text, Prepared prepared, QString from, QString to, Tone tone);
    Task<void> runBack(QString key, QString text, QString from, QString to, SharedResult<std::optional<QString>> slot);
    Task<std::optional<QString>> sendBack(QString text, QString from, QString to);
    Task<OnlineResult> call(OnlineRequest request);
    // The call's result, or the failure it ended with.
    struct Attempt {
        std::optional<OnlineResult> result;
        OnlineFailure failure = OnlineFailure::other;
    };
    Task<Attempt> attempt(OnlineRequest request);
    // Logs a failed sentence or batch and rests the place for it.
    void failed(OnlineFailure failure, double started, const QDateTime& sentAt, Place place);

    void remember(const QString& key, const Sentence& sentence);
    void rest(OnlineFailure failure, const QDateTime& sentAt, Place place);
    void succeeded(const QDateTime& sentAt, Place place);
    std::optional<QUrl> warmUpURL() const;
    static void sendHead(const QUrl& url);

    std::shared_ptr<const OnlineTranslating> m_provider;
    Prefs& m_prefs;
    std::unique_ptr<OnlineUsage> m_usage;
    QDateTime m_lastContact;
    FifoCache<Sentence> m_cache{kCacheLimit};
    QHash<QString, SharedResult<Sentence>> m_inFlight;
    FifoCache<QString> m_backCache{kCacheLimit};
    QHash<QString, SharedResult<std::optional<QString>>> m_backInFlight;
    QSet<OnlineFailure> m_notified;
    std::map<Place, Rest> m_resting;
    QDateTime m_lastSuccessSentAt;
};
