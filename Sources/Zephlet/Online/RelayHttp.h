#pragma once

#include <QByteArray>
#include <QNetworkRequest>

#include <optional>

#include "Foundation/Async.h"
#include "Foundation/Errors.h"

class QNetworkAccessManager;

// One HTTP exchange with the relay, bounded in time and size.
namespace RelayHttp {

struct Reply {
    int status = 0;                   // the HTTP status, 0 without a response
    QByteArray body;                  // at most the cap's bytes
    bool oversized = false;           // the body passed the cap and was not read
    std::optional<DomainError> error; // a transfer error (URL-loading code)
};

// Sends the request and waits for the whole reply. The time-out is a total
// deadline on the platform scheduler: when it passes, the transfer is
// aborted and the reply carries the timed-out error. A body larger than the
// cap is cut off at once. A redirect is followed (at most five) only to
// HTTPS, or plain HTTP on a loopback host. A request with a body goes out
// once: when the connection closes before any answer, Qt does not send it
// again by itself and the reply carries the lost-connection error.
// Cancelling the token aborts the transfer and ends the call with
// Cancelled. `maxBody` is the cap (the relay's 1 MiB by default). Main
// thread only.
Task<Reply> perform(QNetworkAccessManager& session, QNetworkRequest request, QByteArray method, QByteArray body,
                    double timeout, CancelToken token, qint64 maxBody = 1 << 20);

} // namespace RelayHttp
