#include "Zephlet/InputBar/InputModel.h"

#include <QLocale>
#include <QPointer>

#include <cmath>

#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/LanguageDetect.h"

namespace {

bool isAuto(const QString& typing) { return typing.isEmpty() || typing == QLatin1String("auto"); }

} // namespace

InputModel::InputModel(Prefs* prefs, OnlineTranslation* online, QObject* parent)
    : InputModel(Services{prefs, online, nullptr, nullptr}, parent) {}

InputModel::InputModel(Services services, QObject* parent)
    : QObject(parent), m_prefs(services.prefs ? services.prefs : &Prefs::shared()),
      m_online(services.online ? services.online : &OnlineTranslation::shared()), m_translator(services.translator),
      m_clock(services.clock), m_toneMemory(*m_prefs) {
    Platform::Clock* clock = m_clock;
    now = [clock] { return clock ? clock->now() : Platform::clock().now(); };
    Platform::OnDeviceTranslation* engine = m_translator;
    languagePack = [engine](QString source, QString target) {
        return (engine ? *engine : Platform::translation()).status(std::move(source), std::move(target));
    };
    loadLanguages = [engine] { return (engine ? *engine : Platform::translation()).supportedLanguages(); };
    isComposing = [] { return false; };
    glossaryLimit = [] { return UserGlossary::defaultLimit; };
    OnlineTranslation* translatorOnline = m_online;
    translateOnline = [translatorOnline](QString text, QString from, QString to, Tone tone, UserGlossary glossary) {
        return translatorOnline->translateSentence(std::move(text), std::move(from), std::move(to), tone,
                                                   std::move(glossary));
    };
    backTranslateOnline = [translatorOnline](QString text, QString from, QString to) {
        return translatorOnline->backTranslate(std::move(text), std::move(from), std::move(to));
    };

    m_requestedAt = monotonic();
    m_sourceID = m_prefs->fixedTypingSource().value_or(m_prefs->nativeLanguage());

    // Each later change of the pair or of the typing source.
    auto follow = [this] {
        languagesChanged(m_prefs->nativeLanguage(), m_prefs->foreignLanguage(), m_prefs->typingSource());
    };
    for (auto signal : {&Prefs::nativeLanguageChanged, &Prefs::foreignLanguageChanged, &Prefs::typingSourceChanged})
        m_pairWatch.append(connect(m_prefs, signal, this, follow));

    // The status line reads these besides what refreshDraft follows.
    for (auto signal : {&InputModel::noticeChanged, &InputModel::packChanged, &InputModel::localFailedForChanged,
                        &InputModel::downloadSkippedForChanged, &InputModel::onlineMissedChanged,
                        &InputModel::sourceIDChanged, &InputModel::translationGlossaryChanged,
                        &InputModel::translationEditedChanged})
        connect(this, signal, this, &InputModel::refreshStatus);
    for (auto signal : {&Prefs::onlineTranslationChanged, &Prefs::foreignLanguageChanged})
        connect(m_prefs, signal, this, &InputModel::refreshDraft);
}

void InputModel::start() {
    if (m_started) return;
    m_started = true;
    checkLanguagePack(m_sourceID, foreign());

    // The languages detection may choose.
    auto load = [](QPointer<InputModel> self) -> Task<void> {
        co_await sleepFor(0);
        if (!self) co_return;
        auto loader = self->loadLanguages;
        QStringList languages = co_await loader();
        if (!self) co_return;
        languages.removeDuplicates();
        self->m_detectable = languages;
    };
    detach(load(QPointer<InputModel>(this)));
}

InputModel::~InputModel() {
    for (const Platform::TimerHandle* timer :
         {&m_filledNoteTimer, &m_debounce, &m_downloadPromptTask, &m_onlineDebounce, &m_slowTimer, &m_backDebounce,
          &m_toneDebounce, &m_commitTimer})
        timer->cancel();
}

Platform::OnDeviceTranslation& InputModel::translator() const {
    return m_translator ? *m_translator : Platform::translation();
}

double InputModel::monotonic() const { return m_clock ? m_clock->monotonic() : Platform::clock().monotonic(); }

QString InputModel::msSince(double start) const {
    // Whole milliseconds as Log::ms counts them, on the model's clock.
    const double elapsed = std::round((monotonic() - start) * 1e6) / 1e3;
    return QString::number(static_cast<qint64>(std::trunc(elapsed)));
}

QString InputModel::foreign() const { return m_prefs->foreignLanguage(); }

Platform::TimerHandle InputModel::after(double seconds, std::function<void(InputModel&)> work) {
    QPointer<InputModel> self = this;
    return Platform::scheduler().after(seconds, [self, work = std::move(work)] {
        if (self) work(*self);
    });
}

// --- Published fields ---

void InputModel::setSource(const QString& text) {
    if (text == m_source) return;
    m_source = text;
    Q_EMIT sourceChanged(m_source);
    sourceEdited();
}

void InputModel::setTranslationText(const QString& text) {
    if (assign(m_translation, text)) Q_EMIT translationChanged(m_translation);
}

void InputModel::setTranslationEdited(bool edited) {
    if (assign(m_translationEdited, edited)) Q_EMIT translationEditedChanged();
}

void InputModel::setTranslationGlossary(const GlossaryOutcome& glossary) {
    if (assign(m_translationGlossary, glossary)) Q_EMIT translationGlossaryChanged();
}

void InputModel::setLocalFailedFor(const QString& text) {
    if (assign(m_localFailedFor, text)) Q_EMIT localFailedForChanged();
}

void InputModel::setDownloadSkippedFor(const QString& text) {
    if (assign(m_downloadSkippedFor, text)) Q_EMIT downloadSkippedForChanged();
}

void InputModel::setOnlineMissed(const QString& text) {
    if (assign(m_onlineMissed, text)) Q_EMIT onlineMissedChanged();
}

void InputModel::setSourceID(const QString& id) {
    if (assign(m_sourceID, id)) Q_EMIT sourceIDChanged();
}

void InputModel::setBackWaitingFor(const QString& text) {
    if (assign(m_backWaitingFor, text)) Q_EMIT backWaitingForChanged();
}

void InputModel::setPack(std::optional<PackCheck> check) {
    if (assign(m_pack, check)) Q_EMIT packChanged();
}

void InputModel::setNotice(const QString& text) {
    m_noticeFor.clear();
    if (assign(m_notice, text)) Q_EMIT noticeChanged();
}

void InputModel::endNoticeOfOtherText() {
    if (m_noticeFor.isEmpty() || m_noticeFor == sentence()) return;
    setNotice(QString());
}

void InputModel::setFilledNote(const QString& text) {
    if (assign(m_filledNote, text)) Q_EMIT filledNoteChanged(m_filledNote);
}

void InputModel::setEditingTranslation(bool editing) {
    if (assign(m_editingTranslation, editing)) Q_EMIT editingTranslationChanged();
}

void InputModel::setToneOff(std::optional<ToneOff> off) {
    if (off.has_value() == m_toneOff.has_value() && (!off || *off == *m_toneOff)) return;
    m_toneOff = off;
    Q_EMIT toneOffChanged();
}

void InputModel::requestFocus() {
    ++m_focusRequest;
    Q_EMIT focusRequested();
}

// --- Queries ---

bool InputModel::hasText() const { return !m_source.isEmpty() || (m_translationEdited && !m_translation.isEmpty()); }

bool InputModel::translationIsCurrent() const {
    if (m_translation.isEmpty()) return false;
    if (m_translationEdited) return true;
    return m_translatedFor == sentence();
}

bool InputModel::typed() const { return !sentence().isEmpty(); }

QString InputModel::sentence() const {
    QString text = m_source.trimmed();
    if (!Text::holdsVisible(text)) text.clear();
    return text;
}

// --- Source language ---

void InputModel::languagesChanged(const QString& native, const QString& foreign, const QString& typing) {
    m_sourceFor.clear();
    m_translatedFor.clear();
    setDownloadSkippedFor(QString());
    m_lastSentenceLanguage.reset();
    m_localDraft.reset();
    // A result of the old languages is stale: the next request makes a new
    // configuration, an online answer still on its way is dropped, and a
    // commit waiting for either ends (Return asks again for the new pair).
    if (m_config) {
        m_config.reset();
        Q_EMIT configChanged();
    }
    m_onlineDebounce.cancel();
    m_slowTimer.cancel();
    m_onlineExpected.clear();
    m_onlineSlowFor.clear();
    if (m_pendingCommit) {
        m_pendingCommit.reset();
        m_commitTimer.cancel();
        Log::event(QStringLiteral("commit_withdrawn"));
    }
    if (!isAuto(typing)) {
        setSourceID(typing);
    } else if (!typed()) {
        // While text is in the bar, an automatic source keeps what was
        // detected for it.
        setSourceID(native);
    }
    checkLanguagePack(m_sourceID, foreign);
}

namespace {

// What detection reads of a long sentence: its opening and its end. The
// language shows well within them, a keystroke changes one of them, and a
// 10,000-character sentence costs no more to detect than a 2,000-character
// one at every key.
constexpr qsizetype kDetectedSpan = 1000;

QString detectionSample(const QString& text) {
    if (text.size() <= 2 * kDetectedSpan) return text;
    qsizetype head = kDetectedSpan;
    if (text.at(head - 1).isHighSurrogate()) ++head;
    qsizetype tail = text.size() - kDetectedSpan;
    if (text.at(tail).isLowSurrogate()) --tail;
    return text.left(head) + QLatin1Char('\n') + text.mid(tail);
}

} // namespace

void InputModel::noteSource(const QString& text) {
    // No detection in the middle of an input-method composition.
    if (text == m_sourceFor || isComposing()) return;
    m_sourceFor = text;
    const std::optional<QString> fixed = m_prefs->fixedTypingSource();
    const QString language = fixed ? *fixed
                                   : LanguageDetect::detect(detectionSample(text), m_detectable,
                                                            m_lastSentenceLanguage, m_prefs->nativeLanguage(),
                                                            foreign());
    if (language == m_sourceID) return;
    setSourceID(language);
    Log::event(QStringLiteral("source_language"),
               {{QStringLiteral("language"), language},
                {QStringLiteral("auto"), fixed ? QStringLiteral("false") : QStringLiteral("true")}});
    checkLanguagePack(language, foreign());
}

bool InputModel::alreadyTarget(const QString& text) {
    noteSource(text);
    // Regional variants of one language count as the same.
    return LanguageDetect::key(m_sourceID) == LanguageDetect::key(foreign());
}

// --- Reset and target ---

void InputModel::reset() {
    for (const Platform::TimerHandle* timer :
         {&m_debounce, &m_downloadPromptTask, &m_backDebounce, &m_onlineDebounce, &m_commitTimer, &m_slowTimer})
        timer->cancel();

    if (assign(m_source, QString())) Q_EMIT sourceChanged(m_source);
    setTranslationText(QString());
    setBackTranslation(QString());
    setBackWaitingFor(QString());
    setLocalFailedFor(QString());
    setOnlineMissed(QString());
    m_onlineMissedFailure.reset();
    setDownloadSkippedFor(QString());
    m_downloadOffer.clear();
    m_localDeferredFor.clear();
    setNotice(QString());
    m_translatedFor.clear();
    m_translatedTone.reset();
    setTranslationGlossary(GlossaryOutcome::none());
    m_translatedGlossaryPrint.clear();
    m_onlineExpectedTone = Tone::chat;
    m_localDraft.reset();
    m_toneDebounce.cancel();
    m_toneChangePending = false;
    m_showingOnline = false;
    m_pendingText.clear();
    m_backPending.clear();
    m_backDeferredFor.clear();
    m_backOnlineFailedFor.clear();
    setBackFailedFor(QString());
    m_onlineExpected.clear();
    m_onlineSlowFor.clear();
    m_pendingCommit.reset();
    setTranslationEdited(false);
    m_filledNoteTimer.cancel();
    setFilledNote(QString());

    refreshDraft();
    requestFocus();
    m_sourceFor.clear();

    // The next text starts in the last sentence's language, unless that
    // was the foreign language.
    std::optional<QString> kept = m_lastSentenceLanguage;
    if (kept && LanguageDetect::key(*kept) == LanguageDetect::key(foreign())) kept.reset();
    setSourceID(m_prefs->fixedTypingSource().value_or(kept.value_or(m_prefs->nativeLanguage())));

    checkLanguagePack(m_sourceID, foreign());
}

void InputModel::noteFrontApp(const std::optional<QString>& bundleID, const QString& appName) {
    if (bundleID != m_frontBundleID) m_toneMemory.targetChanged(bundleID);
    m_frontBundleID = bundleID;
    m_frontAppName = appName;
}

void InputModel::setTarget(const std::optional<QString>& bundleID) {
    if (bundleID != targetBundleID) {
        m_toneMemory.targetChanged(bundleID);
        targetBundleID = bundleID;
    }
    const Tone remembered = m_toneMemory.tone(bundleID);
    if (remembered == tone) return;
    tone = remembered;
    m_toneDebounce.cancel();
    m_toneChangePending = false;
    Q_EMIT toneChanged();
    applyToneChange();
}

void InputModel::setTargetApp(const std::optional<QString>& bundleID, const std::optional<QString>& appName) {
    targetAppName = appName;
    setTarget(bundleID);
}

const QLocale& InputModel::uiLocale() {
    static const QLocale locale = [] {
        const QLocale language(UILanguage::interfaceCode());
        return QLocale(language.language(), language.script(), QLocale::system().territory());
    }();
    return locale;
}
