// The back line of the input bar's model: the shown translation translated
// back into the typed language, online after an online translation, on the
// device otherwise, and checked for details that changed on the way.
//
// The line never stays empty for a translation whose back-translation was
// given up on: when the online one fails, the device tries even though its
// pack was not known to be there, and when that fails too the line says so.

#include <QPointer>

#include "Platform/Platform.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Text/BackCheck.h"
#include "Zephlet/Text/CharacterClass.h"
#include "Zephlet/Text/LanguageDetect.h"
#include "Zephlet/Text/TermGuard.h"
#include "Zephlet/Text/TranslationText.h"

namespace {

// The wait after a hand edit of the translation.
constexpr double kEditWait = 0.4;

} // namespace

QString InputModel::backFailedMessage() {
    return tr_("InputBar", "input.back.failed", "回译没有做出来");
}

bool InputModel::showsBackLine() const {
    return !m_backTranslation.isEmpty() || !m_backWaitingFor.isEmpty() || !m_backFailedFor.isEmpty();
}

bool InputModel::backApplies() const { return m_prefs->backTranslation() && !sameLanguage(); }

void InputModel::setBackTranslation(const QString& text) {
    if (assign(m_backTranslation, text)) Q_EMIT backTranslationChanged(m_backTranslation);
    m_backShownFor = text.isEmpty() ? QString() : m_translation.trimmed();
    const bool off = !m_backTranslation.isEmpty() && BackCheck::differs(m_translatedFor, m_backTranslation, m_sourceID);
    if (assign(m_backLooksOff, off)) Q_EMIT backLooksOffChanged();
}

void InputModel::showBack(const QString& back, const QString& forText) {
    setBackFailedFor(QString());
    setBackTranslation(back);
    m_backShownFor = forText;
    if (LaunchArguments::contains(LaunchArguments::current(), QStringLiteral("--print-result")))
        printResult(QStringLiteral("↩ "), back);
}

void InputModel::setBackFailedFor(const QString& text) {
    if (assign(m_backFailedFor, text)) Q_EMIT backFailedForChanged();
}

void InputModel::requestOnlineBack() {
    m_backDebounce.cancel();
    const QString text = m_translation.trimmed();
    m_backPending.clear();
    m_backDeferredFor.clear();
    setBackFailedFor(QString());
    setBackTranslation(QString());
    if (!backApplies() || text.isEmpty()) {
        setBackWaitingFor(QString());
        return;
    }
    setBackWaitingFor(text);
    auto request = [](QPointer<InputModel> self, decltype(backTranslateOnline) send, QString text, QString from,
                      QString to) -> Task<void> {
        const std::optional<QString> back = co_await send(text, from, to);
        if (self) self->onlineBackArrived(text, back);
    };
    detach(request(QPointer<InputModel>(this), backTranslateOnline, text, foreign(), m_sourceID));
}

void InputModel::onlineBackArrived(const QString& text, const std::optional<QString>& back) {
    // Too late: the line waits for another translation, the user edited
    // it, or switched the line off.
    if (m_backWaitingFor != text || m_translationEdited || m_translation.trimmed() != text ||
        !m_prefs->backTranslation())
        return;
    setBackWaitingFor(QString());
    if (back && !back->isEmpty()) {
        showBack(TranslationText::tidy(*back, m_sourceID), text);
        return;
    }
    // Nothing came: the device tries, whether or not its pack is known.
    m_backOnlineFailedFor = text;
    scheduleBackTranslation(true);
}

void InputModel::scheduleBackTranslation(bool immediately) {
    m_backDebounce.cancel();
    setBackWaitingFor(QString());
    const QString text = m_translation.trimmed();
    if (!m_prefs->backTranslation() || !Text::holdsVisible(text)) {
        m_backDeferredFor.clear();
        setBackFailedFor(QString());
        setBackTranslation(QString());
        return;
    }
    if (immediately) {
        requestBackTranslation(text);
    } else {
        m_backDebounce = after(kEditWait, [text](InputModel& model) { model.requestBackTranslation(text); });
    }
}

void InputModel::requestBackTranslation(const QString& text) {
    m_backDeferredFor.clear();
    if (m_backFailedFor != text) setBackFailedFor(QString());
    if (sameLanguage()) {
        m_backPending.clear();
        setBackTranslation(QString());
        return;
    }
    m_backPending = text;
    m_backRequestedAt = monotonic();
    // While an online translation of the sentence is still to come, its
    // online back-translation fills the line: the device, whose pack for
    // the way back is not known to be there, waits for it.
    const bool onlineBackFollows = !m_translatedFor.isEmpty() && m_onlineExpected == m_translatedFor &&
                                   m_onlineMissed != m_translatedFor && m_backOnlineFailedFor != text;
    if (onlineBackFollows && onlineUsable() && localBackPackInstalled() != true) {
        m_backDeferredFor = text;
        setBackTranslation(QString());
        Log::event(QStringLiteral("local_back_deferred"));
        return;
    }
    const QString source = foreign();
    const QString target = m_sourceID;
    if (m_backConfig && m_backConfig->source == source && m_backConfig->target == target) {
        ++m_backConfig->generation;
    } else {
        m_backConfig = SessionConfig{source, target, 0};
    }
    Q_EMIT backConfigChanged();
    scheduleBackRun();
}

void InputModel::scheduleBackRun() {
    // Several renewals in one turn run the session once.
    if (m_backRunPosted) return;
    m_backRunPosted = true;
    QPointer<InputModel> self = this;
    Platform::scheduler().post([self] {
        if (!self) return;
        self->m_backRunPosted = false;
        if (!self->m_backConfig) return;
        const SessionConfig config = *self->m_backConfig;
        if (!self->m_backSession || self->m_backSession->source() != config.source ||
            self->m_backSession->target() != config.target)
            self->m_backSession = self->translator().session(config.source, config.target);
        detach(self->runBack(self->m_backSession));
    });
}

Task<void> InputModel::runBack(std::shared_ptr<Platform::TranslationSession> session) {
    QPointer<InputModel> self = this;
    const QString text = m_backPending;
    if (text.isEmpty() || !m_prefs->backTranslation()) co_return;
    const QString from = session->source();
    const QString to = session->target();
    const TermGuard guard(text, from, to, TermGuard::PlaceholderStyle::whiteSquare, TermGuard::Scope::full);
    try {
        const Platform::TranslationResponse response = co_await session->translate(guard.masked());
        const QString restored = co_await TranslationText::restore(response.targetText, guard, session);
        if (self) self->localBackArrived(text, TranslationText::tidy(restored, to));
    } catch (const Platform::TranslationFailure& failure) {
        if (self) self->localBackFailed(text, failure);
    }
}

void InputModel::localBackArrived(const QString& text, const QString& back) {
    if (m_backPending != text) return; // made for an older translation
    if (!m_prefs->backTranslation()) return;
    showBack(back, text);
    Log::event(QStringLiteral("back_translated"), {{QStringLiteral("ms"), msSince(m_backRequestedAt)}});
}

void InputModel::localBackFailed(const QString& text, const Platform::TranslationFailure& failure) {
    Log::event(QStringLiteral("back_translate_error"), {{QStringLiteral("error"), Log::error(failure.error())}});
    if (m_backPending != text) return;
    if (m_backOnlineFailedFor == text) {
        // Neither way could make it: the line says so instead of staying
        // empty.
        setBackTranslation(QString());
        setBackFailedFor(text);
    } else if (!m_backTranslation.isEmpty() && m_backShownFor != text) {
        // An earlier translation's back-translation would pass for this one.
        setBackTranslation(QString());
    }
}
