/*
 * Turns the configured relay address into a base URL that is HTTPS or loopback HTTP, and builds
 * endpoint addresses under it. The checks are all in baseFrom(); endpoint() makes none and takes
 * its base as given.
 */
#include "Zephlet/Online/RelayEndpoint.h"

#include <QHostAddress>

#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Log.h"

namespace RelayEndpoint {

namespace {
void refuse(const QString& reason) {
    // The URL itself is not logged: it may carry credentials.
    Log::event(QStringLiteral("relay_url_refused"), {{QStringLiteral("reason"), reason}});
}
} // namespace

bool isLoopback(const QUrl& url) {
    const QString host = url.host();
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0) return true;
    // Only literal addresses parse here. Names are not looked up, so a name other than "localhost"
    // is not loopback, even if it resolves to 127.0.0.1.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

std::optional<QUrl> baseFrom(const std::optional<QString>& value) {
    // An absent or empty value means no relay is configured, so nothing is logged.
    if (!value || value->isEmpty()) return std::nullopt;
    const QUrl url(*value, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) {
        refuse(QStringLiteral("malformed"));
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https")) return url;
    if (scheme == QStringLiteral("http") && isLoopback(url)) return url;
    refuse(QStringLiteral("insecure"));
    return std::nullopt;
}

std::optional<QUrl> base() { return baseFrom(BundleInfo::value(BundleInfo::kRelayURL)); }

QUrl endpoint(const QUrl& base, const QString& component) {
    QUrl url = base;
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/'))) path += QLatin1Char('/');
    // A base path is kept: "/api" with "v1/usage" gives "/api/v1/usage", and an empty path gives
    // "/v1/usage".
    url.setPath(path + component);
    return url;
}

} // namespace RelayEndpoint
