/*
 * Turns the paragraphs read from a capture into translations by racing two sources, the online
 * service and the on-device engine, and merging what each returns. recognized starts the work;
 * onlineArrived and localArrived store their results and then call update, which decides what to
 * show, whether it is still a draft, or whether the run failed. Results are matched to m_originals
 * by position, so that list must stay unchanged while work is in flight. On-device work needs an
 * outside step: startLocal publishes a config and signals configChanged, and translation begins
 * when runConfigured is called.
 */
#include "Zephlet/CaptureView/ScreenResultModel.h"

#include <QPointer>

#include <cstdio>

#include "Platform/OnDeviceTranslation.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Text/Glossary/UserGlossary.h"
#include "Zephlet/Text/LanguageDetect.h"
#include "Zephlet/Text/LanguageOptions.h"
#include "Zephlet/Text/TermGuard.h"
#include "Zephlet/Text/TextRecognizer.h"
#include "Zephlet/Text/TranslationText.h"

namespace {

QString native() { return Prefs::shared().nativeLanguage(); }

bool blank(const QString& text) { return text.trimmed().isEmpty(); }

} // namespace

// Fills the model's steps with their default callables. The clock starts here, so the logged
// milliseconds count from construction rather than from recognized, and include the time spent
// reading the capture.
ScreenResultModel::ScreenResultModel(OnlineTranslation* online, QObject* parent)
    : QObject(parent), m_online(online ? *online : OnlineTranslation::shared()),
      m_startedAt(Platform::clock().monotonic()), m_targetLanguage(native()) {
    localInstalled = [](std::optional<QString> source, QString target) -> Task<bool> {
        // An undetected source counts as not installed, so installedCheck holds the on-device pass
        // back until the online answer shows whether it is needed.
        if (!source) co_return false;
        const Platform::PackAvailability a = co_await Platform::translation().status(*source, target);
        co_return a.status == Platform::PackStatus::installed;
    };
    sourceLanguage = [](const QString& text) {
        return TextRecognizer::sourceLanguage(text, LanguageOptions::loadedIDs(), native(),
                                              Prefs::shared().foreignLanguage());
    };
    OnlineTranslation* translator = &m_online;
    onlineOn = [translator] { return translator->onlineOn(); };
    translateOnline = [translator](QStringList paragraphs, QString from, QString to, bool marks) {
        return translator->translateParagraphs(std::move(paragraphs), std::move(from), std::move(to), marks, false,
                                               UserGlossary::active().keepsOnly());
    };
    printsResults = [] { return LaunchArguments::contains(LaunchArguments::current(), QStringLiteral("--print-result")); };
    print = [](const QByteArray& bytes) {
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        std::fflush(stdout);
    };
}

void ScreenResultModel::recognized(const QStringList& paragraphs) {
    m_originals.clear();
    // Later indexes refer to this filtered list, not the caller's: "Hola", " ", "Adiós" leaves
    // "Adiós" at index 1.
    for (const QString& p : paragraphs)
        if (!blank(p)) m_originals.append(p);
    if (m_originals.isEmpty()) {
        setPhase({Phase::noText, {}});
        Log::event(QStringLiteral("screen_no_text"));
        return;
    }
    m_targetLanguage = native();
    const QString target = m_targetLanguage;
    // One detection runs over all paragraphs joined, so a capture with mixed languages is treated
    // as having a single source.
    m_detectedID = sourceLanguage(m_originals.join(QLatin1Char('\n')));
    if (m_detectedID && LanguageDetect::key(*m_detectedID) == LanguageDetect::key(target)) {
        setPhase({Phase::sameLanguage, {}});
        Log::event(QStringLiteral("screen_same_language"));
        return;
    }
    setPhase({Phase::translating, {}});
    if (onlineOn()) {
        // Set before the pass is launched because onlineArrived clears it; set afterwards, a pass
        // that finished at once would leave the model waiting and its results marked as draft.
        m_waitingOnline = true;
        detach(onlinePass(this, m_originals, m_detectedID.value_or(QString()), native(), keepsMarks));
        detach(installedCheck(this, m_detectedID, target));
    } else {
        startLocal();
    }
}

// Runs detached, so the arguments are taken by value to outlive the caller, and the QPointer is
// tested again after the await because the model may be gone by then.
Task<void> ScreenResultModel::onlinePass(QPointer<ScreenResultModel> self, QStringList paragraphs, QString from,
                                         QString to, bool marks) {
    if (!self) co_return;
    OnlineTranslation::Paragraphs answer;
    try {
        answer = co_await self->translateOnline(std::move(paragraphs), std::move(from), std::move(to), marks);
    } catch (...) {
        // An exception becomes an ordinary failure so that onlineArrived still runs; otherwise
        // m_waitingOnline would stay set and update would keep holding back an on-device error.
        answer.failure = OnlineFailure::other;
    }
    if (self) self->onlineArrived(answer.results, answer.failure);
}

// Starts the on-device pass at once if its languages are installed. If not, the pass waits to see
// whether the online answer leaves gaps.
Task<void> ScreenResultModel::installedCheck(QPointer<ScreenResultModel> self, std::optional<QString> source,
                                             QString target) {
    if (!self) co_return;
    bool installed = false;
    try {
        installed = co_await self->localInstalled(source, target);
    } catch (...) {
        installed = false;
    }
    if (!self) co_return;
    if (installed) {
        self->startLocal();
        co_return;
    }
    Log::event(QStringLiteral("local_deferred"), {{QStringLiteral("where"), QStringLiteral("screen")}});
    // The check and the online answer can finish in either order. With the answer already here,
    // gaps are handled now; otherwise m_localDeferred leaves that decision to onlineArrived.
    if (self->m_onlineResults) {
        if (!self->onlineCoversAll()) self->startLocal();
    } else {
        self->m_localDeferred = true;
    }
}

void ScreenResultModel::startLocal() {
    m_localDeferred = false;
    // The growing serial makes two configs differ even when source and target are the same, so a
    // repeated request can be told from the previous one.
    m_config = Config{m_detectedID, native(), ++m_serial};
    Q_EMIT configChanged();
}

Task<void> ScreenResultModel::runConfigured() {
    if (!m_config) co_return;
    std::optional<QString> source = m_config->source;
    const QString foreign = Prefs::shared().foreignLanguage();
    // Without a detected language the preferred foreign one stands in, unless it matches the
    // target: with target "en", "ja" is used but "en" leads to the error below.
    if (!source && !foreign.isEmpty() && LanguageDetect::key(foreign) != LanguageDetect::key(m_config->target))
        source = foreign;
    if (!source) {
        // Reported through localArrived rather than as a phase, so online results can still win
        // over the error.
        localArrived(std::nullopt, Log::error(TranslationError::unableToIdentifyLanguage));
        co_return;
    }
    co_await run(Platform::translation().session(*source, m_config->target));
}

Task<void> ScreenResultModel::run(std::shared_ptr<Platform::TranslationSession> session) {
    QPointer<ScreenResultModel> self(this);
    const QString target = native();
    const QString source = m_detectedID.value_or(QStringLiteral("und"));
    const UserGlossary glossary = UserGlossary::active();
    // Everything read from the model for the guards is gathered before the await; afterwards self
    // must be checked before any member is touched.
    const QList<QList<Text::Range>> keeps = glossary.keepRanges(m_originals, target);
    QList<TermGuard> guards;
    for (qsizetype i = 0; i < m_originals.size(); ++i)
        guards.append(TermGuard(m_originals[i], source, target, TermGuard::PlaceholderStyle::whiteSquare,
                                TermGuard::Scope::full, keepsMarks, i < keeps.size() ? keeps[i] : QList<Text::Range>{}));
    std::optional<QStringList> translated;
    QString error;
    try {
        translated = co_await TranslationText::translate(guards, session, target);
    } catch (const Platform::TranslationFailure& failure) {
        error = Log::error(failure.error());
    } catch (const std::exception& e) {
        error = Log::error(TranslationError::other);
        if (*e.what()) error += QStringLiteral(": ") + QString::fromUtf8(e.what());
    }
    if (!self) co_return;
    if (translated) {
        // Every paragraph gets one entry, whatever the engine answered.
        translated->resize(m_originals.size());
        localArrived(translated, {});
    } else {
        localArrived(std::nullopt, error);
    }
}

void ScreenResultModel::localArrived(std::optional<QStringList> translations, QString error) {
    if (!translations) {
        m_localError = error;
        Log::event(QStringLiteral("screen_translate_error"), {{QStringLiteral("error"), error}});
    } else {
        m_local = std::move(translations);
        Log::event(QStringLiteral("screen_translated"), {{QStringLiteral("ms"), Log::ms(m_startedAt)},
                                                         {QStringLiteral("paragraphs"), QString::number(m_originals.size())}});
    }
    update();
    // A stored online answer, even one without a usable paragraph, suppresses this print.
    if (m_local && !m_onlineResults) printForSelfTest(QStringLiteral("→"));
}

void ScreenResultModel::onlineArrived(const QList<std::optional<QString>>& results, std::optional<OnlineFailure> failure) {
    // Cleared before update runs, so that the merged result is shown as final instead of draft.
    m_waitingOnline = false;
    const QString target = native();
    QList<std::optional<QString>> tidied;
    qsizetype used = 0;
    for (const std::optional<QString>& r : results) {
        if (r) ++used;
        tidied.append(r ? std::optional<QString>(TranslationText::tidy(*r, target)) : std::nullopt);
    }
    m_onlineResults = tidied;
    // Bad output gets no notice. A text that is too long is reported each time, while for other
    // failures announce decides whether the user is told.
    if (failure && *failure != OnlineFailure::badOutput) {
        if (*failure == OnlineFailure::tooLong)
            setNotice(OnlineTranslation::message(*failure, OnlineTranslation::Place::screen));
        else if (m_online.announce(*failure))
            setNotice(OnlineTranslation::message(*failure, OnlineTranslation::Place::screen));
    }
    Log::event(QStringLiteral("screen_online"), {{QStringLiteral("ms"), Log::ms(m_startedAt)},
                                                 {QStringLiteral("used"), QString::number(used)},
                                                 {QStringLiteral("paragraphs"), QString::number(results.size())}});
    // Runs after the results are stored, since onlineCoversAll reads them. The phase then stays at
    // translating until the on-device pass fills the gaps or fails.
    if (m_localDeferred && !onlineCoversAll()) startLocal();
    update();
    if (used > 0 && m_phase.kind == Phase::done) printForSelfTest(QStringLiteral("⇒"));
}

bool ScreenResultModel::onlineCoversAll() const {
    // The size test also rejects the empty list a failed pass may leave, which the loop alone
    // would accept as complete.
    if (!m_onlineResults || m_onlineResults->size() != m_originals.size()) return false;
    for (const std::optional<QString>& r : *m_onlineResults)
        if (!r) return false;
    return true;
}

// Picks the best available result: a complete online answer, then on-device text with online
// paragraphs laid over it, then a partial online answer, then the error. With local a, b, c and
// online x, none, z it shows x, b, z.
void ScreenResultModel::update() {
    if (onlineCoversAll()) {
        QStringList texts;
        for (const std::optional<QString>& r : *m_onlineResults)
            texts.append(*r);
        show(texts, false);
        return;
    }
    if (m_local) {
        QStringList merged = *m_local;
        if (m_onlineResults)
            for (qsizetype i = 0; i < merged.size() && i < m_onlineResults->size(); ++i)
                if ((*m_onlineResults)[i]) merged[i] = *(*m_onlineResults)[i];
        show(merged, m_waitingOnline);
        return;
    }
    // Nothing to show yet, and a source may still deliver, so the phase is left alone.
    if (!m_localError || m_waitingOnline) return;
    if (m_onlineResults) {
        bool any = false;
        QStringList texts;
        for (const std::optional<QString>& r : *m_onlineResults) {
            any = any || r.has_value();
            // Gaps become empty strings to keep the remaining texts at their paragraph's index.
            texts.append(r.value_or(QString()));
        }
        if (any) {
            show(texts, false);
            return;
        }
    }
    setPhase(Phase::failure(*m_localError));
}

// The draft flag is stored before the texts, so a translationsChanged handler reads the flag that
// belongs to them. The phase comes last, so done is announced with the texts in place. When a
// draft is confirmed unchanged, draftChanged is the sole signal.
void ScreenResultModel::show(const QStringList& translations, bool draft) {
    if (m_draft != draft) {
        m_draft = draft;
        Q_EMIT draftChanged();
    }
    if (m_translations != translations) {
        m_translations = translations;
        Q_EMIT translationsChanged();
    }
    if (m_phase.kind != Phase::done) setPhase({Phase::done, {}});
}

void ScreenResultModel::setPhase(Phase phase) {
    if (m_phase == phase) return;
    m_phase = std::move(phase);
    Q_EMIT phaseChanged();
}

void ScreenResultModel::setNotice(const QString& notice) {
    if (m_notice == notice) return;
    m_notice = notice;
    Q_EMIT noticeChanged();
}

QString ScreenResultModel::printed(const QStringList& originals, const QStringList& translations, const QString& marker) {
    QStringList pairs;
    // Stops at the shorter list. "Hola" with "Hello" and marker "→" prints as "Hola", a line
    // break, then "→ Hello"; a blank line separates pairs.
    for (qsizetype i = 0; i < originals.size() && i < translations.size(); ++i)
        pairs.append(originals[i] + QLatin1Char('\n') + marker + QLatin1Char(' ') + translations[i]);
    return pairs.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

void ScreenResultModel::printForSelfTest(const QString& marker) {
    if (!printsResults()) return;
    print(printed(m_originals, m_translations, marker).toUtf8());
}
