#pragma once

#include <QString>
#include <QUrl>

#include <optional>

#include "Foundation/Async.h"
#include "Zephlet/Online/UsageReply.h"

class QNetworkAccessManager;

// Asks the relay how much online translation this device has used. A
// failed or unreadable answer gives nothing; the caller keeps what it had.
struct UsageClient {
    QUrl endpoint; // base URL + "v1/usage"
    QString device;
    QString client;
    QNetworkAccessManager* session = nullptr;

    static constexpr double kTimeout = 10;

    // Built under exactly the conditions of the relay client. Main thread.
    static std::optional<UsageClient> fromBundle();
    static std::optional<UsageClient> make(const std::optional<QString>& baseURL, const std::optional<QString>& device,
                                           const QString& client, QNetworkAccessManager* session);

    // The current figures, or nothing. Never throws; a reply with a status
    // other than 200 logs "usage_fetch_failed" with the status.
    Task<std::optional<UsageReply>> fetch(CancelToken token = {}) const;
};
