// The online half of the input bar's model, as far as the on-device half and
// the commit rely on it: which sentence's online translation is awaited,
// sending it, and taking its answer. The checks before sending (length,
// network, rests, allowance), the notices, the slow mark and the online
// back line are not made here.

#include <QPointer>

#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Text/TranslationText.h"

namespace {

InputModel::OnlineMiss missFor(OnlineFailure failure) {
    switch (failure) {
    case OnlineFailure::dailyLimit: return InputModel::OnlineMiss::tomorrow;
    case OnlineFailure::monthLimit: return InputModel::OnlineMiss::monthLimit;
    case OnlineFailure::tooLong: return InputModel::OnlineMiss::tooLong;
    default: return InputModel::OnlineMiss::later;
    }
}

} // namespace

bool InputModel::onlineUsable() const { return m_online->hasProvider() && m_prefs->onlineTranslation() == true; }

Tone InputModel::wantedTone() const { return m_online->toneApplies() ? tone : Tone(Tone::chat); }

bool InputModel::translationToneMatches() const { return !m_translatedTone || *m_translatedTone == wantedTone(); }

void InputModel::refreshDraft() {
    const bool stale = m_source.trimmed() != m_translatedFor || !translationToneMatches();
    bool draft = false;
    if (!m_translationEdited && !m_translation.isEmpty())
        draft = stale || (!m_onlineExpected.isEmpty() && !m_showingOnline);
    if (assign(m_translationIsDraft, draft)) Q_EMIT translationIsDraftChanged();

    bool waiting = false;
    if (!m_onlineExpected.isEmpty())
        waiting = m_pendingCommit == m_onlineExpected || (m_onlineSlowFor == m_onlineExpected && !m_translationEdited);
    if (assign(m_waitingOnline, waiting)) Q_EMIT waitingOnlineChanged();
}

void InputModel::scheduleOnline(const QString& text, bool immediately) {
    m_onlineExpected.clear();
    m_onlineSlowFor.clear();
    m_slowTimer.cancel();
    if (onlineUsable() && !m_voiceListening) {
        m_onlineExpected = text;
        m_onlineExpectedTone = wantedTone();
        if (immediately) {
            startOnline(text);
        } else {
            m_onlineDebounce = after(timing.online, [text](InputModel& model) { model.startOnline(text); });
        }
    }
    refreshDraft();
}

void InputModel::startOnline(const QString& text) {
    if (m_onlineExpected != text) return;
    noteSource(text);
    const QString from = m_sourceID;
    const QString to = foreign();
    const Tone sentTone = m_onlineExpectedTone;
    const UserGlossary glossary = UserGlossary::active(*m_prefs, glossaryLimit());
    const QString print = glossaryPrint(text);

    // Never cancelled: a result nobody waits for any more is dropped when
    // it comes.
    auto request = [](QPointer<InputModel> self, decltype(translateOnline) send, QString text, QString from, QString to,
                      Tone tone, UserGlossary glossary, QString print) -> Task<void> {
        const OnlineTranslation::Sentence result = co_await send(text, from, to, tone, glossary);
        if (self) self->onlineFinished(result, text, tone, print);
    };
    detach(request(QPointer<InputModel>(this), translateOnline, text, from, to, sentTone, glossary, print));
}

void InputModel::onlineFinished(const OnlineTranslation::Sentence& result, const QString& text, Tone sentTone,
                                const QString& print) {
    if (text != m_onlineExpected || sentTone != m_onlineExpectedTone) return; // stale
    m_onlineExpected.clear();

    if (const auto failure = result.failure()) {
        recordMiss(text, missFor(*failure), failure);
        const bool dropped = dropOtherToneTranslation(text);
        refreshDraft();
        if (m_pendingCommit == text && m_translatedFor == text && !m_translation.isEmpty() &&
            translationToneMatches()) {
            finishCommit(m_translation);
        } else if (m_localDeferredFor == text || dropped) {
            requestTranslation(text);
        }
        return;
    }

    setOnlineMissed(QString());
    if (result.kind() == OnlineTranslation::Sentence::Kind::term) {
        // A whole-sentence glossary term shows like an on-device result.
        if (!m_translationEdited) {
            m_translatedFor = text;
            setTranslation(TranslationText::tidy(result.text(), foreign()), GlossaryOutcome::applied());
        }
    } else {
        setNotice(QString());
        if (!m_translationEdited) {
            setTranslationText(TranslationText::tidy(result.text(), foreign()));
            m_translatedFor = text;
            m_translatedTone = sentTone;
            setTranslationGlossary(result.glossary());
            m_translatedGlossaryPrint = print;
            m_showingOnline = true;
            if (m_pendingCommit == text) setBackWaitingFor(QString());
        }
    }
    refreshDraft();
    if (m_pendingCommit == text) finishCommit(m_translation);
}

QString InputModel::glossaryPrint(const QString& text) const {
    const UserGlossary entries = UserGlossary::active(*m_prefs, glossaryLimit());
    if (entries.entries().isEmpty()) return {};
    const UserGlossary inUse = m_online->glossaryApplies() ? entries : UserGlossary::empty();
    return OnlineTranslation::prepare(text, m_sourceID, foreign(), inUse).hits.fingerprint();
}

void InputModel::recordMiss(const QString& text, OnlineMiss why, std::optional<OnlineFailure> failure) {
    m_onlineMissedWhy = why;
    m_onlineMissedFailure = failure;
    setOnlineMissed(text);
}

bool InputModel::dropOtherToneTranslation(const QString& text) {
    if (m_translationEdited || translationToneMatches()) return false;
    if (!m_localDraft || m_localDraft->text != text) {
        setTranslation(QString(), GlossaryOutcome::none());
        return true;
    }
    // The device's translation of the sentence takes its place again.
    m_translatedFor = text;
    setTranslation(m_localDraft->translation, m_localDraft->glossary);
    return false;
}
