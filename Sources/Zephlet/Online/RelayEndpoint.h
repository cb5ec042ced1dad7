#pragma once

#include <QString>
#include <QUrl>

#include <optional>

// Where the relay is: the base URL from the bundle table (key
// ZephletRelayURL; the ZL_RELAY_URL environment variable overrides it for
// development) and the endpoints under it.
//
// The relay is only spoken to over HTTPS with verified certificates. Plain
// HTTP is accepted for loopback addresses alone (local development and
// tests); any other URL is refused, and the refusal is logged.
namespace RelayEndpoint {

// The usable base URL of this program, or nothing.
std::optional<QUrl> base();
// The usable base URL for a configured value, or nothing. A value that is
// present but refused logs "relay_url_refused" with the reason
// ("malformed", "insecure").
std::optional<QUrl> baseFrom(const std::optional<QString>& value);

// The base URL with a path component appended ("/" inserted as needed).
QUrl endpoint(const QUrl& base, const QString& component);

// Whether the URL's host is a loopback address ("localhost", 127.0.0.0/8, ::1).
bool isLoopback(const QUrl& url);

inline const QString kTranslate = QStringLiteral("v1/translate");
inline const QString kUsage = QStringLiteral("v1/usage");
inline const QString kStats = QStringLiteral("v1/stats");

} // namespace RelayEndpoint
