#include "Zephlet/Settings/VoiceAvailability.h"

#include "Zephlet/Core/Log.h"

VoiceAvailability::VoiceAvailability(Check check, std::function<bool()> windowActive, QObject* parent)
    : QObject(parent), m_check(std::move(check)), m_windowActive(std::move(windowActive)) {}

VoiceAvailability::~VoiceAvailability() { stop(); }

void VoiceAvailability::setLanguage(const QString& language) {
    if (language == m_language && m_token) return;
    m_language = language;
    restart();
}

void VoiceAvailability::windowActivated() {
    ++m_activations;
    restart();
}

void VoiceAvailability::stop() {
    if (m_token) m_token->cancel();
    m_token.reset();
    m_running = false;
}

void VoiceAvailability::restart() {
    stop();
    if (!m_check) return;
    m_token = CancelToken();
    m_attempts = 0;
    m_running = true;
    detach(run(QPointer<VoiceAvailability>(this), m_check, m_windowActive, m_language, *m_token));
}

void VoiceAvailability::take(const std::optional<QString>& answer) {
    ++m_attempts;
    if (m_unavailable && !answer) Log::event(QStringLiteral("voice_available_again"));
    const bool differs = m_unavailable != answer;
    m_unavailable = answer;
    if (differs) Q_EMIT changed();
}

Task<void> VoiceAvailability::run(QPointer<VoiceAvailability> self, Check check, std::function<bool()> active,
                                  QString language, CancelToken token) {
    for (int attempt = 1;; ++attempt) {
        std::optional<QString> answer;
        try {
            answer = co_await check(language);
        } catch (...) {
            // A check that failed says nothing against voice.
            answer.reset();
        }
        if (token.isCancelled() || !self) co_return;
        self->take(answer);
        if (!answer || attempt >= kMaxAttempts || !(active && active())) break;
        try {
            co_await sleepFor(kInterval, token);
        } catch (const Cancelled&) {
        }
        if (token.isCancelled() || !self) co_return;
    }
    if (self && !token.isCancelled()) self->m_running = false;
}
