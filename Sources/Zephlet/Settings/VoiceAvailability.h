#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "Foundation/Async.h"

// Whether voice dictation can work for the shortcuts page's language, kept
// current: one check per language and window activation; while the answer
// is a reason, checked again every 5 s as long as the settings window is
// the active window, at most 120 times; the window becoming active again
// starts a new round. No widgets; main thread.
class VoiceAvailability : public QObject {
    Q_OBJECT
public:
    using Check = std::function<Task<std::optional<QString>>(QString language)>;
    static constexpr double kInterval = 5;
    static constexpr int kMaxAttempts = 120;

    VoiceAvailability(Check check, std::function<bool()> windowActive, QObject* parent = nullptr);
    ~VoiceAvailability() override;

    // The language to check; a different one starts a new round.
    void setLanguage(const QString& language);
    // The settings window became active: a new round.
    void windowActivated();
    // The page went away: the round ends.
    void stop();

    // Why voice cannot work, or nothing (also before the first answer).
    const std::optional<QString>& unavailable() const { return m_unavailable; }
    // Checks of the current round so far.
    int attempts() const { return m_attempts; }
    bool running() const { return m_running; }

Q_SIGNALS:
    void changed();

private:
    void restart();
    static Task<void> run(QPointer<VoiceAvailability> self, Check check, std::function<bool()> active,
                          QString language, CancelToken token);
    void take(const std::optional<QString>& answer);

    Check m_check;
    std::function<bool()> m_windowActive;
    QString m_language;
    int m_activations = 0;
    std::optional<QString> m_unavailable;
    int m_attempts = 0;
    bool m_running = false;
    std::optional<CancelToken> m_token;
};
