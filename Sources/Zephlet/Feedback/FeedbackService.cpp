/*
 * Checks the configured feedback address and posts a finished JSON body to it. A FeedbackService
 * exists only for an address that passed fromString(), so send() needs no further check of the
 * URL. Transport errors, cancellation and unwelcome replies all end as a log entry and false.
 */
#include "Zephlet/Feedback/FeedbackService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkRequest>

#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Online/RelayEndpoint.h"
#include "Zephlet/Online/RelayHttp.h"

std::optional<FeedbackService> FeedbackService::fromBundle() {
    const std::optional<QString> value = BundleInfo::value(BundleInfo::kFeedbackURL);
    return value ? fromString(*value) : std::nullopt;
}

std::optional<FeedbackService> FeedbackService::fromString(const QString& value) {
    if (value.isEmpty()) return std::nullopt;
    const QUrl url(value, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    const bool secure =
        scheme == QStringLiteral("https") || (scheme == QStringLiteral("http") && RelayEndpoint::isLoopback(url));
    if (!secure) return std::nullopt;
    return FeedbackService(url);
}

// The size is checked before parsing, so an oversized reply is not handed to the JSON parser. The
// type check on "ok" matters: {"ok":1} and {"ok":"true"} are both refused.
bool FeedbackService::accepted(int status, const QByteArray& reply) {
    if (status != 200 || reply.size() > kMaxReply) return false;
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(reply, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return false;
    const QJsonValue ok = document.object().value(QStringLiteral("ok"));
    return ok.isBool() && ok.toBool();
}

Task<bool> FeedbackService::send(QByteArray body) const {
    QNetworkRequest request(m_url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    // The timeout constant is in seconds and Qt expects milliseconds, so 15 becomes 15000.
    request.setTransferTimeout(int(kTimeout * 1000));
    RelayHttp::Reply reply;
    try {
        reply = co_await RelayHttp::perform(ChatCompletions::session(), request, QByteArrayLiteral("POST"),
                                            std::move(body), kTimeout, CancelToken(), kMaxReply);
    } catch (const Cancelled&) {
        // Cancellation is turned into an ordinary error here, so it takes the same logging path
        // below and no exception reaches the caller.
        reply.error = DomainError{kURLErrorDomain, URLErrorCode::cancelled, QString()};
    }
    if (reply.error) {
        Log::event(QStringLiteral("feedback_failed"), {{QStringLiteral("error"), Log::error(*reply.error)}});
        co_return false;
    }
    if (!reply.oversized && accepted(reply.status, reply.body)) {
        Log::event(QStringLiteral("feedback_sent"));
        co_return true;
    }
    // Reached when a reply did arrive but was too large or not an acceptance; the status is
    // logged, even when it is 200.
    Log::event(QStringLiteral("feedback_failed"), {{QStringLiteral("status"), QString::number(reply.status)}});
    co_return false;
}
