#include "Zephlet/Online/RelayHttp.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Online/OnlineFailure.h"
#include "Zephlet/Online/RelayEndpoint.h"
#include "Zephlet/Online/RelayJson.h"

namespace RelayHttp {

namespace {

struct Flags {
    bool cancelled = false;
    bool timedOut = false;
    bool oversized = false;
    bool insecureRedirect = false;
};

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (!reply) return;
        reply->disconnect();
        reply->deleteLater();
    }
};

// A finished reply came from the server (with an HTTP status) rather than
// from a broken transfer: no error, or one of the errors Qt derives from
// the status (content 2xx codes, server 4xx codes, and the protocol and
// proxy codes it gives 400, 418 and 407).
bool answeredByServer(QNetworkReply::NetworkError error) {
    const int code = static_cast<int>(error);
    return code == 0 || (code >= 201 && code <= 299) || (code >= 401 && code <= 499) ||
           error == QNetworkReply::ProtocolInvalidOperationError ||
           error == QNetworkReply::ProxyAuthenticationRequiredError;
}

QNetworkReply* send(QNetworkAccessManager& session, const QNetworkRequest& request, const QByteArray& method,
                    const QByteArray& body) {
    if (method == "GET") return session.get(request);
    if (method == "HEAD") return session.head(request);
    if (method == "POST") return session.post(request, body);
    return session.sendCustomRequest(request, method, body);
}

} // namespace

Task<Reply> perform(QNetworkAccessManager& session, QNetworkRequest request, QByteArray method, QByteArray body,
                    double timeout, CancelToken token) {
    token.throwIfCancelled();
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);

    std::unique_ptr<QNetworkReply, ReplyDeleter> owner(send(session, request, method, body));
    QNetworkReply* reply = owner.get();
    const QPointer<QNetworkReply> guard(reply);
    auto flags = std::make_shared<Flags>();

    auto stop = [guard, flags](bool Flags::*why) {
        if (!guard || guard->isFinished()) return;
        flags.get()->*why = true;
        guard->abort();
    };
    // A redirect may not lead where the relay itself could not be: plain
    // HTTP is for loopback hosts only.
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, stop](const QUrl& target) {
        const QString scheme = target.scheme().toLower();
        if (scheme == QStringLiteral("https") ||
            (scheme == QStringLiteral("http") && RelayEndpoint::isLoopback(target)))
            Q_EMIT reply->redirectAllowed();
        else
            stop(&Flags::insecureRedirect);
    });
    // The body is read as it arrives, so a body past the cap is refused as
    // soon as its declared length or its received part passes it.
    auto received = std::make_shared<QByteArray>();
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stop] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > RelayJson::kMaxBody) stop(&Flags::oversized);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, stop, received] {
        received->append(reply->readAll());
        if (received->size() > RelayJson::kMaxBody) stop(&Flags::oversized);
    });

    Platform::TimerHandle timer =
        Platform::scheduler().after(std::max(0.0, timeout), [stop] { stop(&Flags::timedOut); });
    // Cancellation may come from any thread; the transfer is stopped on the
    // main thread.
    const int cancelId = token.onCancel([stop] {
        if (QThread::currentThread() == QCoreApplication::instance()->thread())
            stop(&Flags::cancelled);
        else
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [stop] { stop(&Flags::cancelled); }, Qt::QueuedConnection);
    });

    co_await reply;

    timer.cancel();
    token.removeCallback(cancelId);
    if (flags->cancelled || token.isCancelled()) throw Cancelled();

    Reply result;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (flags->timedOut) {
        result.error = DomainError{kURLErrorDomain, URLErrorCode::timedOut, QString()};
    } else if (flags->insecureRedirect) {
        result.error = DomainError{kURLErrorDomain, URLErrorCode::secureConnectionRequired, QString()};
    } else if (flags->oversized) {
        result.status = status.isValid() ? status.toInt() : 0;
        result.oversized = true;
    } else if (status.isValid() && answeredByServer(reply->error())) {
        result.status = status.toInt();
        received->append(reply->readAll());
        if (received->size() > RelayJson::kMaxBody)
            result.oversized = true;
        else
            result.body = std::move(*received);
    } else {
        result.error = ChatCompletions::urlError(reply->error());
    }
    co_return result;
}

} // namespace RelayHttp
