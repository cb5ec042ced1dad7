#include "Zephlet/Feedback/FeedbackFormModel.h"

#include <QPointer>

#include "Zephlet/Feedback/FeedbackRequest.h"

FeedbackFormModel::FeedbackFormModel(FeedbackInfo info, Send send, QString email, QObject* parent)
    : QObject(parent), m_info(std::move(info)), m_send(std::move(send)), m_email(std::move(email)) {}

void FeedbackFormModel::setMessage(const QString& message) {
    if (m_message == message) return;
    m_message = message;
    Q_EMIT changed();
}

void FeedbackFormModel::setEmail(const QString& email) {
    if (m_email == email) return;
    m_email = email;
    if (m_status == Status::badEmail) m_status = Status::editing;
    Q_EMIT changed();
}

void FeedbackFormModel::setStatus(Status status) {
    if (m_status == status) return;
    m_status = status;
    Q_EMIT changed();
}

bool FeedbackFormModel::tooLong() const { return FeedbackRequest::length(m_message) > FeedbackRequest::kMaxMessage; }

bool FeedbackFormModel::canSend() const {
    return !FeedbackRequest::trimmed(m_message).isEmpty() && !tooLong() && m_status != Status::sending &&
           m_status != Status::sent;
}

QString FeedbackFormModel::normalisedEmail(const QString& email) { return FeedbackRequest::trimmed(email).toLower(); }

bool FeedbackFormModel::emailAccepted(const QString& normalised) {
    if (normalised.isEmpty()) return true;
    return normalised.size() <= FeedbackRequest::kMaxEmail && FeedbackRequest::emailMatches(normalised);
}

Task<void> FeedbackFormModel::submit() {
    if (!canSend()) co_return;
    const QString email = normalisedEmail(m_email);
    if (!emailAccepted(email)) {
        setStatus(Status::badEmail);
        co_return;
    }
    setStatus(Status::sending);
    const QByteArray body = FeedbackRequest::body(m_message, email, m_info);
    // The window may close while the send runs; the result then has no
    // form to land in.
    const QPointer<FeedbackFormModel> self(this);
    const Send send = m_send;
    const bool sent = send ? co_await send(body) : false;
    if (self) self->setStatus(sent ? Status::sent : Status::failed);
}
