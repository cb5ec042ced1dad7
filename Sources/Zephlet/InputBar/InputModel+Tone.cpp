// The tone of the input bar's model: choosing it, translating again in the
// new tone (once for quick presses), withdrawing a translation made in
// another tone, and why the chosen tone does not show.

#include "Platform/Platform.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Text/LanguageDetect.h"

bool InputModel::sameLanguage() const { return LanguageDetect::key(m_sourceID) == LanguageDetect::key(foreign()); }

void InputModel::chooseTone(Tone chosen, bool coalesce) {
    // Remembered for the application even when the bar's tone stays.
    m_toneMemory.set(chosen, targetBundleID);
    Q_EMIT toneChosen(chosen, coalesce);
    if (chosen == tone) return;
    tone = chosen;
    Q_EMIT toneChanged();
    m_toneDebounce.cancel();
    if (coalesce) {
        // Each quick press restarts the wait: only the last tone is
        // translated.
        m_toneChangePending = true;
        refreshDraft();
        m_toneDebounce = after(timing.toneCycle, [](InputModel& model) {
            if (!model.m_toneChangePending) return;
            model.m_toneChangePending = false;
            model.applyToneChange();
        });
        return;
    }
    m_toneChangePending = false;
    applyToneChange();
}

void InputModel::applyToneChange() {
    const QString text = sentence();
    if (text.isEmpty() || m_translationEdited || m_voiceListening || sameLanguage()) {
        refreshDraft();
        return;
    }
    const Tone wanted = wantedTone();
    const bool inFlight = m_onlineExpected == text && m_onlineExpectedTone == wanted;
    const bool shown = m_showingOnline && m_translatedFor == text && m_translatedTone == wanted;
    if (onlineUsable() && !inFlight && !shown) {
        // The translation on show stays as a draft until the new one comes.
        m_showingOnline = false;
        m_onlineDebounce.cancel();
        scheduleOnline(text, true);
    }
    if (m_onlineExpected != text && dropOtherToneTranslation(text)) requestTranslation(text);
    refreshDraft();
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

std::optional<ToneOff> InputModel::toneOffNow() const {
    if (!onlineUsable() || tone == Tone::chat) return std::nullopt;
    if (m_voiceListening) return ToneOff::listening;
    const QString text = sentence();
    if (!text.isEmpty() && m_translatedFor == text && sameLanguage()) return ToneOff::alreadyTarget;
    if (!m_online->toneApplies()) return ToneOff::direct;
    // Still to come, or on show.
    if (!m_onlineExpected.isEmpty() || m_showingOnline || m_translation.isEmpty() || m_translatedFor.isEmpty() ||
        m_onlineMissed != m_translatedFor)
        return std::nullopt;

    // The online translation of the sentence on show was missed.
    switch (m_onlineMissedWhy) {
    case OnlineMiss::tomorrow:
    case OnlineMiss::monthLimit: return ToneOff::quota;
    case OnlineMiss::tooLong: return ToneOff::tooLong;
    case OnlineMiss::later: break;
    }
    if (!m_onlineMissedFailure) return ToneOff::slow; // the commit stopped waiting
    switch (*m_onlineMissedFailure) {
    case OnlineFailure::offline: return ToneOff::offline;
    case OnlineFailure::timeout: return ToneOff::slow;
    case OnlineFailure::serviceQuota:
    case OnlineFailure::dailyLimit:
    case OnlineFailure::monthLimit: return ToneOff::quota;
    case OnlineFailure::tooLong: return ToneOff::tooLong;
    case OnlineFailure::busy:
    case OnlineFailure::auth:
    case OnlineFailure::badOutput:
    case OnlineFailure::other: return ToneOff::error;
    }
    return ToneOff::error;
}

std::optional<std::tuple<QString, std::optional<QString>, Tone>> InputModel::statusMenuTone() const {
    // Tones shape online translation only.
    if (!m_online->hasProvider() || m_prefs->onlineTranslation() != true) return std::nullopt;
    // The front application as the focus evaluation last noted it; until
    // it has, as the desktop reports it.
    std::optional<QString> bundleID = m_frontBundleID;
    QString name = m_frontAppName;
    if (!bundleID) {
        const auto front = Platform::workspace().frontmostApplication();
        if (front && !front->bundleID.isEmpty()) {
            bundleID = front->bundleID;
            name = front->name;
        }
    }
    if (!bundleID) return std::nullopt;
    const std::optional<QString> shownName = name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    const Tone shown = targetBundleID == bundleID ? tone : m_toneMemory.tone(bundleID);
    return std::make_tuple(*bundleID, shownName, shown);
}
