#include "Zephlet/Online/ChatCompletions.h"

#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QPointer>

#include <utility>

namespace ChatCompletions {

namespace {

// Keeps cookies for nothing: relay calls are stateless.
class NoCookies final : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
};

void configure(QNetworkAccessManager& manager) {
    manager.setCache(nullptr);
    manager.setCookieJar(new NoCookies(&manager));
    // Each exchange checks its redirects itself (RelayHttp).
    manager.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
    manager.setStrictTransportSecurityEnabled(true);
    // Certificate verification stays as Qt sets it (peer verified);
    // nothing here or elsewhere turns it off.
}

QNetworkAccessManager*& sharedSession() {
    static QNetworkAccessManager* shared = nullptr;
    return shared;
}

} // namespace

QNetworkAccessManager& session() {
    // Kept until closeSession(): replies that finish while the program winds
    // down still find it.
    QNetworkAccessManager*& shared = sharedSession();
    if (!shared) {
        shared = new QNetworkAccessManager();
        configure(*shared);
    }
    return *shared;
}

void closeSession() {
    QNetworkAccessManager* manager = std::exchange(sharedSession(), nullptr);
    if (!manager) return;
    // A transfer still running ends as cancelled, so whoever waits on it
    // finishes before its reply goes with the session.
    const auto replies = manager->findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly);
    for (const QPointer<QNetworkReply>& reply : QList<QPointer<QNetworkReply>>(replies.begin(), replies.end()))
        if (reply && !reply->isFinished()) reply->abort();
    // Deleting the session stops Qt's network thread; left running, it
    // races the teardown of the application object and of static data.
    delete manager;
}

void SessionDeleter::operator()(QNetworkAccessManager* manager) const {
    if (manager) manager->deleteLater();
}

OwnedSession makeSession() {
    OwnedSession manager(new QNetworkAccessManager());
    configure(*manager);
    return manager;
}

OnlineFailure failure(const DomainError& error) {
    if (error.domain != kURLErrorDomain) return OnlineFailure::other;
    switch (error.code) {
    case URLErrorCode::notConnectedToInternet:
    case URLErrorCode::networkConnectionLost:
    case URLErrorCode::dataNotAllowed:
    case URLErrorCode::cannotFindHost:
    case URLErrorCode::cannotConnectToHost:
    case URLErrorCode::dnsLookupFailed:
    case URLErrorCode::internationalRoamingOff: return OnlineFailure::offline;
    case URLErrorCode::timedOut: return OnlineFailure::timeout;
    default: return OnlineFailure::other;
    }
}

DomainError urlError(QNetworkReply::NetworkError error) {
    qint64 code = URLErrorCode::unknown;
    using E = QNetworkReply::NetworkError;
    switch (error) {
    case E::NoError: code = 0; break;
    case E::ConnectionRefusedError:
    case E::ProxyConnectionRefusedError: code = URLErrorCode::cannotConnectToHost; break;
    case E::RemoteHostClosedError:
    case E::ProxyConnectionClosedError:
    // The connection closed before an answer and the body, which is sent
    // only once, could not go out again (RelayHttp).
    case E::ContentReSendError: code = URLErrorCode::networkConnectionLost; break;
    case E::HostNotFoundError:
    case E::ProxyNotFoundError: code = URLErrorCode::cannotFindHost; break;
    case E::TimeoutError:
    case E::ProxyTimeoutError: code = URLErrorCode::timedOut; break;
    case E::OperationCanceledError: code = URLErrorCode::cancelled; break;
    case E::SslHandshakeFailedError: code = URLErrorCode::secureConnectionFailed; break;
    case E::TemporaryNetworkFailureError:
    case E::NetworkSessionFailedError: code = URLErrorCode::notConnectedToInternet; break;
    case E::BackgroundRequestNotAllowedError: code = URLErrorCode::dataNotAllowed; break;
    case E::TooManyRedirectsError: code = URLErrorCode::httpTooManyRedirects; break;
    case E::InsecureRedirectError: code = URLErrorCode::secureConnectionRequired; break;
    case E::ProxyAuthenticationRequiredError:
    case E::AuthenticationRequiredError: code = URLErrorCode::userAuthenticationRequired; break;
    case E::ProtocolUnknownError: code = URLErrorCode::unsupportedURL; break;
    case E::ProtocolInvalidOperationError:
    case E::ProtocolFailure: code = URLErrorCode::badServerResponse; break;
    default: code = URLErrorCode::unknown; break;
    }
    return DomainError{kURLErrorDomain, code, QString()};
}

} // namespace ChatCompletions
