// The online half of the input bar's model: whether a sentence may go
// online, the debounce, the request with the tone and the glossary, the slow
// mark, taking or dropping the answer, and the notices and misses of
// failures.

#include <QPointer>

#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Online/OnlineUsage.h"
#include "Zephlet/Text/Text.h"
#include "Zephlet/Text/TranslationText.h"

InputModel::OnlineMiss InputModel::missFor(OnlineFailure failure) {
    switch (failure) {
    case OnlineFailure::dailyLimit: return OnlineMiss::tomorrow;
    case OnlineFailure::monthLimit: return OnlineMiss::monthLimit;
    case OnlineFailure::tooLong: return OnlineMiss::tooLong;
    default: return OnlineMiss::later;
    }
}

QString InputModel::missMessage(OnlineMiss miss) {
    switch (miss) {
    case OnlineMiss::later: return tr_("InputBar", "input.status.online.later", "联网翻译暂时不可用，稍后再试");
    case OnlineMiss::tomorrow: return tr_("InputBar", "input.status.online.tomorrow", "今天的联网翻译用完了，明天恢复");
    case OnlineMiss::tooLong:
        return tr_("InputBar", "input.status.online.tooLong", "这句超过 %1 字，联网翻不了，请分几句打")
            .arg(OnlineTranslation::kSentenceLimit);
    case OnlineMiss::monthLimit:
        return tr_("InputBar", "input.status.online.monthLimit", "本月的联网翻译额度用完了，今天的也用完了");
    }
    return {};
}

bool InputModel::onlineUsable() const { return m_online->hasProvider() && m_prefs->onlineTranslation() == true; }

Tone InputModel::wantedTone() const { return m_online->toneApplies() ? tone : Tone(Tone::chat); }

bool InputModel::translationToneMatches() const { return !m_translatedTone || *m_translatedTone == wantedTone(); }

void InputModel::refreshDraft() {
    const bool stale = sentence() != m_translatedFor || !translationToneMatches();
    bool draft = false;
    if (!m_translationEdited && !m_translation.isEmpty())
        draft = stale || (!m_onlineExpected.isEmpty() && !m_showingOnline);
    if (assign(m_translationIsDraft, draft)) Q_EMIT translationIsDraftChanged();

    setToneOff(toneOffNow());

    bool waiting = false;
    if (!m_onlineExpected.isEmpty())
        waiting = m_pendingCommit == m_onlineExpected || (m_onlineSlowFor == m_onlineExpected && !m_translationEdited);
    if (assign(m_waitingOnline, waiting)) Q_EMIT waitingOnlineChanged();
    refreshStatus();
}

std::optional<OnlineFailure> InputModel::onlineBlock(const QString& text) {
    const qsizetype length = Text::characterCount(text);
    if (length > OnlineTranslation::kSentenceLimit) return OnlineFailure::tooLong;
    if (m_online->isOffline && m_online->isOffline()) return OnlineFailure::offline;
    if (const auto resting = m_online->restingFailure(OnlineTranslation::Place::inputBar)) return resting;
    // The day's allowance (the relay's figures when they are today's);
    // reaching it exactly still passes.
    OnlineUsage& usage = m_online->usage();
    if (!usage.canSpend(length, false)) {
        const auto figures = usage.current();
        return figures && (figures->reduced || usage.usedUpToday()) ? OnlineFailure::monthLimit
                                                                    : OnlineFailure::dailyLimit;
    }
    return std::nullopt;
}

void InputModel::scheduleOnline(const QString& text, bool immediately) {
    m_onlineExpected.clear();
    m_onlineSlowFor.clear();
    m_slowTimer.cancel();
    // A field whose kind could not be read may be a password field: what is
    // typed there goes online only once the user commits it.
    const bool held = m_onlineHeld && m_pendingCommit != text;
    if (onlineUsable() && !m_voiceListening && !held) {
        if (const auto failure = onlineBlock(text)) {
            noticeFailure(*failure, text);
            recordMiss(text, missFor(*failure), failure);
        } else {
            m_onlineExpected = text;
            m_onlineExpectedTone = wantedTone();
            if (immediately) {
                startOnline(text);
            } else {
                m_onlineDebounce = after(timing.online, [text](InputModel& model) { model.startOnline(text); });
            }
        }
    }
    refreshDraft();
}

void InputModel::noticeFailure(OnlineFailure failure, const QString& text) {
    // Too long is said on every attempt, an unusable reply never (the
    // device's translation stands), anything else once until online
    // translation works again.
    if (failure == OnlineFailure::badOutput) return;
    if (failure != OnlineFailure::tooLong && !m_online->announce(failure)) return;
    setNotice(OnlineTranslation::message(failure, OnlineTranslation::Place::inputBar));
    // Too long is said of this text, and ends with it.
    if (failure == OnlineFailure::tooLong) m_noticeFor = text;
}

void InputModel::startOnline(const QString& text) {
    if (m_onlineExpected != text) return;
    noteSource(text);
    if (m_onlineSlowFor != text) {
        m_slowTimer.cancel();
        m_slowTimer = after(timing.slowNote, [text](InputModel& model) {
            if (model.m_onlineExpected != text) return;
            model.m_onlineSlowFor = text;
            model.refreshDraft();
        });
    }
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
        // Made for a pair no longer asked for: dropped, as the device's.
        if (self && self->m_sourceID == from && self->foreign() == to) self->onlineFinished(result, text, tone, print);
    };
    detach(request(QPointer<InputModel>(this), translateOnline, text, from, to, sentTone, glossary, print));
}

void InputModel::onlineFinished(const OnlineTranslation::Sentence& result, const QString& text, Tone sentTone,
                                const QString& print) {
    if (text != m_onlineExpected || sentTone != m_onlineExpectedTone) return; // stale
    m_onlineExpected.clear();

    if (const auto failure = result.failure()) {
        noticeFailure(*failure, text);
        recordMiss(text, missFor(*failure), failure);
        const bool dropped = dropOtherToneTranslation(text);
        refreshDraft();
        if (m_pendingCommit == text && m_translatedFor == text && !m_translation.isEmpty() &&
            translationToneMatches()) {
            finishCommit(m_translation);
        } else if (m_localDeferredFor == text || dropped || (m_pendingCommit == text && m_localFailedFor == text)) {
            // The device asked again: its translation finishes the waiting
            // commit, or its failure ends it.
            requestTranslation(text);
        } else if (!m_backDeferredFor.isEmpty() && m_backDeferredFor == m_translation.trimmed()) {
            // The device's back-translation waited for an online one that
            // will not come now.
            scheduleBackTranslation(true);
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
            if (m_pendingCommit == text) {
                setBackWaitingFor(QString());
            } else {
                requestOnlineBack();
            }
            if (LaunchArguments::contains(LaunchArguments::current(), QStringLiteral("--print-result")))
                printResult(QStringLiteral("⇒ "), m_translation);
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
