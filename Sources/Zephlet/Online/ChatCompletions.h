#pragma once

#include <QNetworkReply>

#include <memory>

#include "Foundation/Errors.h"
#include "Zephlet/Online/OnlineFailure.h"

class QNetworkAccessManager;

// The network session of every relay call, and how network errors become
// online failures.
namespace ChatCompletions {

// The one session of all relay calls (translation, usage, warm-up,
// statistics): no cache, no cookies, certificates verified, redirects only
// to places the relay itself could be, no waiting for connectivity.
// Made on first use; main thread only; kept until closeSession().
QNetworkAccessManager& session();

// Ends the shared session before the application object goes: transfers
// still running end as cancelled, then Qt's network thread stops. Main
// thread only; a later session() makes a new one.
void closeSession();

// A new session with the same configuration and a connection pool of its
// own (a hedged second attempt runs on one). Main thread only. The deleter
// lets running work finish its stack and closes the connections.
struct SessionDeleter {
    void operator()(QNetworkAccessManager* manager) const;
};
using OwnedSession = std::unique_ptr<QNetworkAccessManager, SessionDeleter>;
OwnedSession makeSession();

// A network error (by URL-loading code) as an online failure: the codes
// of a missing or dropped network give offline, a time-out gives timeout,
// anything else other. Errors of other domains are other.
OnlineFailure failure(const DomainError& error);

// The URL-loading error of a Qt transfer error.
DomainError urlError(QNetworkReply::NetworkError error);

} // namespace ChatCompletions
