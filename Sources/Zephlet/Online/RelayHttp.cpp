#include "Zephlet/Online/RelayHttp.h"

#include <QCoreApplication>
#include <QCoro/QCoroNetworkReply>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QThread>

#include <cstring>

#include "Platform/Platform.h"
#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Online/OnlineFailure.h"
#include "Zephlet/Online/RelayEndpoint.h"
#include "Zephlet/Online/RelayJson.h"

namespace RelayHttp {

namespace {

constexpr int kMaxRedirects = 5;

struct Flags {
    bool cancelled = false;
    bool timedOut = false;
    bool oversized = false;
};

struct ReplyDeleter {
    void operator()(QNetworkReply* reply) const {
        if (!reply) return;
        reply->disconnect();
        reply->deleteLater();
    }
};

// A request body that can be read once. When the server closes the
// connection before any byte of its answer, Qt's HTTP layer sends the
// request again by itself, up to three times; a body it cannot rewind makes
// that resend fail instead (ContentReSendError), so one exchange sends a
// POST once and whether to send it again is the caller's decision (the
// hedged runner's, for translations).
class OnceBody final : public QIODevice {
public:
    explicit OnceBody(QByteArray data) : m_data(std::move(data)) { open(QIODevice::ReadOnly); }

    bool isSequential() const override { return true; }
    qint64 size() const override { return m_data.size(); }
    qint64 bytesAvailable() const override { return m_data.size() - m_read + QIODevice::bytesAvailable(); }
    bool atEnd() const override { return m_read >= m_data.size() && QIODevice::bytesAvailable() == 0; }
    bool reset() override { return false; }
    bool seek(qint64) override { return false; }

protected:
    qint64 readData(char* out, qint64 max) override {
        const qint64 n = std::min<qint64>(max, m_data.size() - m_read);
        if (n <= 0) return m_read >= m_data.size() ? -1 : 0;
        std::memcpy(out, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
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

// A redirect may not lead where the relay itself could not be: plain HTTP
// is for loopback hosts only.
bool allowedTarget(const QUrl& target) {
    const QString scheme = target.scheme().toLower();
    return scheme == QStringLiteral("https") || (scheme == QStringLiteral("http") && RelayEndpoint::isLoopback(target));
}

QNetworkReply* send(QNetworkAccessManager& session, QNetworkRequest request, const QByteArray& method,
                    const QByteArray& body) {
    if (method == "GET") return session.get(request);
    if (method == "HEAD") return session.head(request);
    request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
    request.setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    auto* data = new OnceBody(body);
    QNetworkReply* reply =
        method == "POST" ? session.post(request, data) : session.sendCustomRequest(request, method, data);
    data->setParent(reply);
    return reply;
}

// One request and its answer, redirects not followed.
struct Exchange {
    Reply reply;
    std::optional<QUrl> redirect; // where a redirect answer points
    int status = 0;
};

Task<Exchange> exchange(QNetworkAccessManager& session, QNetworkRequest request, QByteArray method, QByteArray body,
                        double timeout, CancelToken token, qint64 maxBody) {
    std::unique_ptr<QNetworkReply, ReplyDeleter> owner(send(session, request, method, body));
    QNetworkReply* reply = owner.get();
    const QPointer<QNetworkReply> guard(reply);
    auto flags = std::make_shared<Flags>();

    auto stop = [guard, flags](bool Flags::*why) {
        if (!guard || guard->isFinished()) return;
        flags.get()->*why = true;
        guard->abort();
    };
    // The body is read as it arrives, so a body past the cap is refused as
    // soon as its declared length or its received part passes it.
    auto received = std::make_shared<QByteArray>();
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, stop, maxBody] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBody) stop(&Flags::oversized);
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, stop, received, maxBody] {
        received->append(reply->readAll());
        if (received->size() > maxBody) stop(&Flags::oversized);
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

    Exchange out;
    Reply& result = out.reply;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QVariant target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute);
    if (flags->timedOut) {
        result.error = DomainError{kURLErrorDomain, URLErrorCode::timedOut, QString()};
    } else if (status.isValid() && status.toInt() >= 300 && status.toInt() <= 399 && target.isValid()) {
        // A body that cannot be sent twice makes Qt report a 307 or 308 as
        // a failed resend; either way the caller follows it.
        out.status = status.toInt();
        out.redirect = request.url().resolved(target.toUrl());
    } else if (flags->oversized) {
        result.status = status.isValid() ? status.toInt() : 0;
        result.oversized = true;
    } else if (status.isValid() && answeredByServer(reply->error())) {
        result.status = status.toInt();
        received->append(reply->readAll());
        if (received->size() > maxBody)
            result.oversized = true;
        else
            result.body = std::move(*received);
    } else {
        result.error = ChatCompletions::urlError(reply->error());
    }
    co_return out;
}

} // namespace

Task<Reply> perform(QNetworkAccessManager& session, QNetworkRequest request, QByteArray method, QByteArray body,
                    double timeout, CancelToken token, qint64 maxBody) {
    token.throwIfCancelled();
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed here, each checked before anything is sent
    // there, and each one a new exchange with its own body.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    const double deadline = Platform::clock().monotonic() + std::max(0.0, timeout);

    for (int redirects = 0;; ++redirects) {
        const double left = deadline - Platform::clock().monotonic();
        Exchange one = co_await exchange(session, request, method, body, left, token, maxBody);
        if (!one.redirect) co_return std::move(one.reply);
        Reply refused;
        if (!allowedTarget(*one.redirect)) {
            refused.error = DomainError{kURLErrorDomain, URLErrorCode::secureConnectionRequired, QString()};
            co_return refused;
        }
        if (redirects >= kMaxRedirects) {
            refused.error = DomainError{kURLErrorDomain, URLErrorCode::httpTooManyRedirects, QString()};
            co_return refused;
        }
        // As browsers do: 303 asks for the target with GET, and so do 301
        // and 302 after a POST; 307 and 308 repeat the request as it was.
        const bool toGet =
            method != "HEAD" && (one.status == 303 || ((one.status == 301 || one.status == 302) && method == "POST"));
        if (toGet) {
            method = QByteArrayLiteral("GET");
            body.clear();
            request.setHeader(QNetworkRequest::ContentTypeHeader, QVariant());
            request.setHeader(QNetworkRequest::ContentLengthHeader, QVariant());
        }
        request.setUrl(*one.redirect);
    }
}

} // namespace RelayHttp
