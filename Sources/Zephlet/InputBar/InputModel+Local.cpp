// The typing flow and the on-device translation of the input bar's model.

#include <QPointer>

#include <cstdio>

#include "Platform/Platform.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/TermGuard.h"
#include "Zephlet/Text/Text.h"

void InputModel::sourceEdited() {
    followSource();
    endNoticeOfOtherText();
}

void InputModel::followSource() {
    // Dictation already took this very change.
    if (m_voiceHandled) {
        const QString handled = *std::exchange(m_voiceHandled, std::nullopt);
        if (handled == m_source) return;
    }
    // Typing again removes the note of the last fill.
    if (!m_filledNote.isEmpty() && !m_source.isEmpty()) {
        m_filledNoteTimer.cancel();
        setFilledNote(QString());
    }
    m_debounce.cancel();
    m_downloadPromptTask.cancel();
    m_onlineDebounce.cancel();

    const QString text = sentence();
    if (m_pendingCommit && *m_pendingCommit != text) {
        m_pendingCommit.reset();
        m_commitTimer.cancel();
        Log::event(QStringLiteral("commit_withdrawn"));
    }
    if (text.isEmpty()) {
        m_pendingText.clear();
        setTranslation(QString(), GlossaryOutcome::none());
        m_translatedFor.clear();
        m_onlineExpected.clear();
        refreshDraft();
        return;
    }
    // The online translation on show still fits: nothing to ask for.
    if (text == m_translatedFor && m_showingOnline && translationToneMatches() &&
        m_translatedGlossaryPrint == glossaryPrint(text)) {
        m_pendingText = text;
        m_onlineExpected.clear();
        refreshDraft();
        return;
    }
    if (alreadyTarget(text)) {
        keepOriginal(text);
        return;
    }
    m_debounce = after(timing.local, [text](InputModel& model) { model.requestTranslation(text); });
    scheduleOnline(text, false);
}

void InputModel::keepOriginal(const QString& text) {
    m_debounce.cancel();
    m_downloadPromptTask.cancel();
    m_onlineDebounce.cancel();
    m_pendingText.clear();
    m_onlineExpected.clear();
    m_localDeferredFor.clear();
    m_translatedFor = text;
    setTranslationText(text);
    m_translatedTone.reset();
    setTranslationGlossary(GlossaryOutcome::none());
    setTranslationEdited(false);
    m_showingOnline = false;
    m_backPending.clear();
    m_backDeferredFor.clear();
    m_backDebounce.cancel();
    setBackFailedFor(QString());
    setBackTranslation(QString());
    setBackWaitingFor(QString());
    setNotice(QString());
    refreshDraft();
}

void InputModel::setTranslation(const QString& text, const GlossaryOutcome& glossary) {
    setTranslationText(text);
    m_translatedTone.reset();
    setTranslationGlossary(glossary);
    setTranslationEdited(false);
    m_showingOnline = false;
    refreshDraft();
    scheduleBackTranslation(true);
}

void InputModel::userEditedTranslation(const QString& text) {
    if (text == m_translation) return;
    setTranslationText(text);
    setTranslationGlossary(GlossaryOutcome::none());
    if (Text::holdsVisible(text)) {
        setTranslationEdited(true);
    } else {
        // An emptied translation is no edit, and no longer the sentence's
        // translation either: Return asks for that again and commits it.
        setTranslationEdited(false);
        m_translatedFor.clear();
        m_translatedTone.reset();
        m_showingOnline = false;
    }
    refreshDraft();
    scheduleBackTranslation(false);
}

void InputModel::requestTranslation(const QString& text) {
    if (alreadyTarget(text)) {
        keepOriginal(text);
        return;
    }
    m_pendingText = text;
    m_requestedAt = monotonic();
    // While the pack is not known to be installed, the online translation
    // (asked for by the source change) goes first, unless it already missed.
    if (text != m_onlineMissed && onlineUsable() && localPackInstalled() != true) {
        if (m_localDeferredFor != text) Log::event(QStringLiteral("local_deferred"));
        m_localDeferredFor = text;
        return;
    }
    m_localDeferredFor.clear();
    if (onlineUsable() && m_pack && m_pack->pair == pairKey() &&
        m_pack->availability.status == Platform::PackStatus::supported) {
        offerOrDefer(text);
        return;
    }
    startLocalSession();
}

void InputModel::startLocalSession() {
    const QString source = m_sourceID;
    const QString target = foreign();
    if (m_config && m_config->source == source && m_config->target == target) {
        ++m_config->generation;
    } else {
        m_config = SessionConfig{source, target, 0};
    }
    Q_EMIT configChanged();
    // A session for a pair whose pack is missing asks the user to install it.
    if (m_pack && m_pack->pair == pairKey() && m_pack->availability.status == Platform::PackStatus::supported)
        offerPackage(m_pack->availability.package);
    scheduleRun();
}

void InputModel::scheduleRun() {
    // Several renewals in one turn run the session once, as a view's
    // translation task would.
    if (m_runPosted) return;
    m_runPosted = true;
    QPointer<InputModel> self = this;
    Platform::scheduler().post([self] {
        if (!self) return;
        self->m_runPosted = false;
        if (!self->m_config) return;
        detach(self->run(self->sessionFor(self->m_config->source, self->m_config->target)));
    });
}

std::shared_ptr<Platform::TranslationSession> InputModel::sessionFor(const QString& source, const QString& target) {
    if (!m_session || m_session->source() != source || m_session->target() != target)
        m_session = translator().session(source, target);
    return m_session;
}

bool InputModel::configIs(const QString& source, const QString& target) const {
    return m_config && m_config->source == source && m_config->target == target;
}

Task<void> InputModel::run(std::shared_ptr<Platform::TranslationSession> session) {
    QPointer<InputModel> self = this;
    const QString text = m_pendingText;
    if (text.isEmpty()) co_return;
    const QString from = session->source();
    const QString to = session->target();
    try {
        co_await translateLocally(text, from, to, TranslationText::sessionSingle(session));
    } catch (const Platform::TranslationFailure& failure) {
        // A failure for a text or pair no longer asked for tells nothing.
        if (self && self->m_pendingText == text && self->configIs(from, to)) self->localFailed(text, failure);
    }
}

void InputModel::localFailed(const QString& text, const Platform::TranslationFailure& failure) {
    // An online result for this text is on show: nothing is missing.
    if (m_showingOnline && m_translatedFor == text) return;
    // A pack not known to be missing turned out to be: name it now.
    const bool knownMissing =
        m_pack && m_pack->pair == pairKey() && m_pack->availability.status == Platform::PackStatus::supported;
    if (failure.error() == TranslationError::notInstalled && !knownMissing) offerPackage(failure.detail());
    setLocalFailedFor(text);
    Log::event(QStringLiteral("translate_error"), {{QStringLiteral("error"), Log::error(failure.error())}});
    // A commit waiting only for this translation would wait for ever: it
    // ends, and the next Return tries again.
    if (m_pendingCommit == text && m_onlineExpected != text) {
        m_pendingCommit.reset();
        m_commitTimer.cancel();
        Log::event(QStringLiteral("commit_failed"));
        refreshDraft();
    }
}

Task<void> InputModel::translateLocally(QString text, QString from, QString to, TranslationText::Single translate) {
    QPointer<InputModel> self = this;
    const UserGlossary glossary = UserGlossary::active(*m_prefs, glossaryLimit());
    // A whole text that is a glossary term needs no session.
    if (auto term = OnlineTranslation::termShortcut(text, glossary, to)) {
        localTranslated(*term, text, GlossaryOutcome::applied());
        co_return;
    }
    const QList<Text::Range> protectedRanges = TermGuard::privacyRanges(text);
    GlossaryHits hits = glossary.hits(text, to, protectedRanges);
    TranslationText::Translated translated =
        co_await TranslationText::translate(text, from, to, std::move(hits), std::move(translate));
    if (!self || !self->configIs(from, to)) co_return; // made for a pair no longer asked for
    self->localTranslated(translated.text, text, translated.glossary);
}

void InputModel::localTranslated(const QString& translation, const QString& text, const GlossaryOutcome& glossary) {
    if (text != m_pendingText) return; // stale
    m_localDraft = LocalDraft{text, translation, glossary};
    // An online translation of this text stays on show.
    if (m_showingOnline && m_translatedFor == text) return;

    m_translatedFor = text;
    setTranslation(translation, glossary);
    setLocalFailedFor(QString());
    // A translation made on the device proves the pack is there.
    if (m_pack && m_pack->pair == pairKey() && m_pack->availability.status != Platform::PackStatus::installed) {
        PackCheck proven = *m_pack;
        proven.availability = Platform::PackAvailability{Platform::PackStatus::installed, {}};
        setPack(proven);
        m_downloadOffer.clear();
    }
    Log::event(QStringLiteral("translated"), {{QStringLiteral("ms"), msSince(m_requestedAt)},
                                              {QStringLiteral("chars"), QString::number(Text::characterCount(text))}});
    if (LaunchArguments::contains(LaunchArguments::current(), QStringLiteral("--print-result")))
        printResult(QStringLiteral("→ "), m_translation);
    if (m_pendingCommit == text && m_onlineExpected != text) finishCommit(m_translation);
}

void InputModel::printResult(const QString& mark, const QString& text) {
    // One line, and nothing a terminal would act on.
    QString line = text;
    for (QChar& c : line)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = QLatin1Char(' ');
    const QByteArray bytes = (mark + line + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}
