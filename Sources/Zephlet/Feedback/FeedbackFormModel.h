#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>

#include "Foundation/Async.h"
#include "Zephlet/Feedback/FeedbackInfo.h"

// The feedback form's state: the message and reply address as typed, and
// where sending stands. Send is bound by the window to the service. No
// widgets; main thread only.
class FeedbackFormModel : public QObject {
    Q_OBJECT
public:
    enum class Status { editing, badEmail, sending, sent, failed };
    using Send = std::function<Task<bool>(QByteArray body)>;

    FeedbackFormModel(FeedbackInfo info, Send send, QString email = {}, QObject* parent = nullptr);

    QString message() const { return m_message; }
    void setMessage(const QString& message);
    QString email() const { return m_email; }
    // A change of the address takes back the bad-address warning.
    void setEmail(const QString& email);
    Status status() const { return m_status; }
    const FeedbackInfo& info() const { return m_info; }

    // A trimmed message, at most 5000 scalars, and not already sending or sent.
    bool canSend() const;
    // The message is over the limit (the form offers mail instead).
    bool tooLong() const;
    // Validates the address and sends; does nothing while Send is disabled.
    Task<void> submit();

    // The address as sent: trimmed and lower-cased.
    static QString normalisedEmail(const QString& email);
    // Whether an address (already normalised) may be sent: empty, or at
    // most 254 units and matching the pattern.
    static bool emailAccepted(const QString& normalised);

Q_SIGNALS:
    void changed();

private:
    void setStatus(Status status);

    FeedbackInfo m_info;
    Send m_send;
    QString m_message;
    QString m_email;
    Status m_status = Status::editing;
};
