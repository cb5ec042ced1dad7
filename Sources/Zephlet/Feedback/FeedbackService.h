#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

#include "Foundation/Async.h"

// The feedback endpoint named by the packaging, and the one request that
// posts a message to it.
class FeedbackService {
public:
    static constexpr double kTimeout = 15;
    static constexpr qint64 kMaxReply = 64 * 1024;

    // The service of the endpoint the packaging names, or none: no value,
    // an empty one, not a URL, or not a secure address (HTTPS, or plain
    // HTTP to a loopback host for tests). The user's message and address
    // never travel in clear text, so the mail fall-back runs instead.
    static std::optional<FeedbackService> fromBundle();
    static std::optional<FeedbackService> fromString(const QString& value);

    QUrl url() const { return m_url; }

    // Posts the body; true when the endpoint accepted it. Never throws:
    // every failure is logged ("feedback_failed" with "error" or "status")
    // and reported as false. Main thread only.
    Task<bool> send(QByteArray body) const;

    // Whether a reply means "accepted": status 200 and a JSON object whose
    // "ok" is the boolean true. Anything else is untrusted noise.
    static bool accepted(int status, const QByteArray& reply);

private:
    explicit FeedbackService(QUrl url) : m_url(std::move(url)) {}
    QUrl m_url;
};
