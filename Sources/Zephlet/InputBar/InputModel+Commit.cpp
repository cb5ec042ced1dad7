// The commit of the input bar's model: Return hands the right text to the
// delegate at once, or once its translation has come, and the wait always
// ends.

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Online/OnlineRequest.h"
#include "Zephlet/Text/CharacterClass.h"

void InputModel::commit() {
    // A tone change still waiting takes effect before anything is decided.
    if (m_toneChangePending) {
        m_toneDebounce.cancel();
        m_toneChangePending = false;
        applyToneChange();
    }
    const QString text = sentence();

    if (m_translationEdited && Text::holdsVisible(m_translation)) {
        Log::event(QStringLiteral("commit"), {{QStringLiteral("edited"), QStringLiteral("true")}});
        finishCommit(m_translation);
        return;
    }
    if (text.isEmpty()) {
        onCancel();
        return;
    }
    if (alreadyTarget(text)) {
        keepOriginal(text);
        finishCommit(text);
        return;
    }
    // A current translation, unless an online one is still expected for an
    // on-device one on show.
    if (text == m_translatedFor && !m_translation.isEmpty() && translationToneMatches() &&
        (m_showingOnline || m_onlineExpected != text)) {
        finishCommit(m_translation);
        return;
    }

    // Wait for the text's translation.
    m_debounce.cancel();
    m_pendingCommit = text;
    // Something must finish the wait: a translation of this text is asked
    // for unless one is on show.
    if (m_translatedFor != text || m_translation.isEmpty()) requestTranslation(text);
    if ((m_localDeferredFor == text || (m_onlineHeld && m_translatedFor != text)) && m_onlineExpected != text) {
        scheduleOnline(text, false);
        if (m_onlineMissed == text) requestTranslation(text);
    } else if (onlineUsable() && m_translatedFor != text && m_onlineExpected != text && m_onlineMissed != text) {
        // The online answer for this text is gone (the user emptied it, or
        // it was for other languages): asked for again, as typing would.
        scheduleOnline(text, false);
    }
    refreshDraft();
    if (m_onlineExpected == text) {
        m_onlineDebounce.cancel();
        startOnline(text);
        m_commitTimer.cancel();
        m_commitTimer = after(timing.commitWait, [text](InputModel& model) { model.commitWaitExpired(text); });
    }
}

void InputModel::commitWaitExpired(const QString& text) {
    if (m_pendingCommit != text) return;
    const bool fallback =
        (m_translatedFor == text && translationToneMatches()) || (m_localDraft && m_localDraft->text == text);
    if (m_localDeferredFor == text && m_onlineExpected == text && !fallback) {
        // Nothing on the device can stand in: keep waiting for the online
        // translation, but not past the time its call may take, so Return
        // never stays dead.
        Log::event(QStringLiteral("online_commit_wait_longer"));
        m_commitTimer = after(longerWait(text), [text](InputModel& model) { model.commitWaitOver(text); });
        return;
    }
    commitWithoutOnline(text);
}

void InputModel::commitWaitOver(const QString& text) {
    // The online result may have come (or failed) meanwhile: its own path
    // then finishes the commit or asks the device.
    if (m_pendingCommit != text || m_onlineExpected != text) return;
    commitWithoutOnline(text);
}

double InputModel::longerWait(const QString& text) const {
    OnlineRequest request;
    request.texts = QStringList(text);
    request.from = m_sourceID;
    request.to = foreign();
    request.tone = m_onlineExpectedTone;
    const double deadline = m_online->hedgeTiming ? m_online->hedgeTiming(request).deadline
                                                  : OnlineTranslation::defaultHedgeTiming(request).deadline;
    // By then the online call has answered or given up.
    return deadline + 1;
}

void InputModel::commitWithoutOnline(const QString& text) {
    Log::event(QStringLiteral("online_commit_timeout"));
    if (m_onlineExpected == text) m_onlineExpected.clear();
    recordMiss(text, OnlineMiss::later, std::nullopt);
    const bool dropped = dropOtherToneTranslation(text);
    refreshDraft();
    if (m_translatedFor == text && !m_translation.isEmpty() && translationToneMatches()) {
        finishCommit(m_translation);
        return;
    }
    // The device's translation finishes the commit when it comes; asked
    // again after a failure, its failure ends the wait.
    if (m_localDeferredFor == text || dropped || m_localFailedFor == text) requestTranslation(text);
}

void InputModel::finishCommit(const QString& text) {
    if (!m_prefs->fixedTypingSource() && !m_sourceFor.isEmpty()) m_lastSentenceLanguage = m_sourceID;
    m_committedOnline = CommittedOnline{
        m_showingOnline, m_showingOnline && !m_translationEdited ? m_translatedTone : std::optional<Tone>()};
    if (m_translationEdited || m_translationGlossary.kind() == GlossaryOutcome::Kind::none) {
        m_committedGlossary.reset();
    } else {
        m_committedGlossary = CommittedGlossary{m_translationGlossary, m_showingOnline};
    }
    m_pendingCommit.reset();
    m_commitTimer.cancel();
    m_onlineExpected.clear();
    refreshDraft();
    onCommit(text);
}

void InputModel::showFilled(double seconds) {
    setFilledNote(tr_("InputBar", "input.filled", "✓ 已填入"));
    m_filledNoteTimer.cancel();
    m_filledNoteTimer = after(seconds, [](InputModel& model) { model.setFilledNote(QString()); });
}

void InputModel::setSourceFromVoice(const QString& text, bool) {
    // Whether dictation may go online is the online setting's business.
    const bool same = text == m_source;
    const std::optional<QString> old = std::exchange(m_voiceHandled, std::nullopt);
    if (!same) {
        m_source = text;
        Q_EMIT sourceChanged(m_source);
    }
    sourceEdited();
    // The view's own report of this change is then ignored.
    m_voiceHandled = same ? old : std::optional<QString>(text);
}

void InputModel::setVoiceListening(bool listening) {
    if (!assign(m_voiceListening, listening)) return;
    Q_EMIT voiceListeningChanged();
    refreshDraft();
}
