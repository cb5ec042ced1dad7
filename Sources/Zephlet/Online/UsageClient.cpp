/*
 * Fetches the device's usage figures with one GET to the relay. Both factories give nothing
 * without a base URL and a device, and fetch sends the device and client as headers. Cancellation,
 * a transfer error, a status other than 200 and an oversized body all end as nullopt, so the
 * caller cannot tell them apart.
 */
#include "Zephlet/Online/UsageClient.h"

#include <QNetworkRequest>

#include "Zephlet/Core/Log.h"
#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Online/ClientInfo.h"
#include "Zephlet/Online/DeviceID.h"
#include "Zephlet/Online/RelayEndpoint.h"
#include "Zephlet/Online/RelayHttp.h"

std::optional<UsageClient> UsageClient::fromBundle() {
    const auto base = RelayEndpoint::base();
    const auto device = DeviceID::current();
    if (!base || !device) return std::nullopt;
    return UsageClient{RelayEndpoint::endpoint(*base, RelayEndpoint::kUsage), *device, ClientInfo::current(),
                       &ChatCompletions::session()};
}

std::optional<UsageClient> UsageClient::make(const std::optional<QString>& baseURL,
                                             const std::optional<QString>& device, const QString& client,
                                             QNetworkAccessManager* session) {
    const auto base = RelayEndpoint::baseFrom(baseURL);
    if (!base || !device || device->isEmpty()) return std::nullopt;
    return UsageClient{RelayEndpoint::endpoint(*base, RelayEndpoint::kUsage), *device, client, session};
}

Task<std::optional<UsageReply>> UsageClient::fetch(CancelToken token) const {
    QNetworkRequest request(endpoint);
    request.setRawHeader(QByteArrayLiteral("X-Zephlet-Device"), device.toUtf8());
    request.setRawHeader(QByteArrayLiteral("X-Zephlet-Client"), client.toUtf8());
    RelayHttp::Reply reply;
    try {
        reply = co_await RelayHttp::perform(*session, request, QByteArrayLiteral("GET"), QByteArray(), kTimeout, token);
    } catch (const Cancelled&) {
        co_return std::nullopt;
    }
    // Tested before the status: without a response the status is 0, which would otherwise be
    // logged as a failed reply.
    if (reply.error) co_return std::nullopt;
    if (reply.status != 200) {
        Log::event(QStringLiteral("usage_fetch_failed"), {{QStringLiteral("status"), QString::number(reply.status)}});
        co_return std::nullopt;
    }
    // The body of an oversized reply was not read, so there is nothing to decode.
    if (reply.oversized) co_return std::nullopt;
    co_return UsageReply::fromJson(reply.body);
}
