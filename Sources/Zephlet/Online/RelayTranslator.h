#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

#include <optional>

#include "Foundation/Async.h"
#include "Zephlet/Online/OnlineFailure.h"
#include "Zephlet/Online/OnlineRequest.h"

class QNetworkAccessManager;

// A provider of online translation. One call is one exchange; it returns
// the result or throws OnlineError, or Cancelled when the token is
// cancelled (a plain cancellation, never a failure).
class OnlineTranslating {
public:
    virtual ~OnlineTranslating() = default;
    virtual Task<OnlineResult> send(OnlineRequest request, std::optional<OnlineAttempt> attempt,
                                    CancelToken token) const = 0;
};

// The relay client: the program's one provider of online translation. It
// keeps nothing between calls beyond what it was built with, and never
// retries (repeating a slow or lost call is the hedged runner's job).
class RelayTranslator final : public OnlineTranslating {
public:
    QString serviceName = QStringLiteral("Cloudflare"); // shown to users
    QUrl endpoint;                                      // base URL + "v1/translate"
    QString device;                                     // the device identity
    QString client;                                     // the client header
    QNetworkAccessManager* session = nullptr;           // the shared relay session

    // The client of this program, or nothing when the relay URL is missing
    // or refused or the machine has no identity. Main thread.
    static std::optional<RelayTranslator> fromBundle();
    // The same from explicit parts (the base URL as configured).
    static std::optional<RelayTranslator> make(const std::optional<QString>& baseURL,
                                               const std::optional<QString>& device, const QString& client,
                                               QNetworkAccessManager* session);

    // One HTTP request: the request with its headers (no request
    // identifier), the body, and the time-out in seconds.
    struct HttpRequest {
        QNetworkRequest request;
        QByteArray body;
        double timeout = 0;
    };
    HttpRequest urlRequest(const OnlineRequest& request) const;

    // The JSON body of a request.
    static QJsonObject body(const OnlineRequest& request);
    // Seconds a request may take: 12 for a screen request; a back-translation
    // min(9, 3 + 2e), an input-bar request min(30, 6 + 2e), e being the
    // length extra of the texts.
    static double timeoutInterval(const OnlineRequest& request);

    // Reads a reply: the result of a usable 200 reply, else throws the
    // OnlineError the status and error code give.
    static OnlineResult parse(const QByteArray& data, int status, const OnlineRequest& request);
    // The failure of a reply that is not a usable 200 reply (the reply
    // object, when the body held one).
    static OnlineFailure failure(int status, const std::optional<QJsonObject>& reply);

    Task<OnlineResult> send(OnlineRequest request, std::optional<OnlineAttempt> attempt,
                            CancelToken token = {}) const override;
};
