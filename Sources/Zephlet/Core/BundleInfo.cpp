#include "Zephlet/Core/BundleInfo.h"

#include <QHash>

#include <mutex>

#ifndef ZL_RELAY_URL
#define ZL_RELAY_URL ""
#endif
#ifndef ZL_FEEDBACK_URL
#define ZL_FEEDBACK_URL ""
#endif
#ifndef ZL_BUILD_NUMBER
#define ZL_BUILD_NUMBER ""
#endif
#ifndef ZL_SUPPORT_EMAIL
#define ZL_SUPPORT_EMAIL ""
#endif
#ifndef ZL_MAIL_COMPOSE_URL
#define ZL_MAIL_COMPOSE_URL ""
#endif
#ifndef ZL_MAIL_COMPOSE_NAME
#define ZL_MAIL_COMPOSE_NAME ""
#endif

namespace BundleInfo {

namespace {
std::mutex gMutex;
QHash<QString, std::optional<QString>>& overrides() {
    static QHash<QString, std::optional<QString>> o;
    return o;
}

std::optional<QString> compiled(const QString& key) {
    auto nonEmpty = [](const char* s) -> std::optional<QString> {
        if (!s || !*s) return std::nullopt;
        return QString::fromUtf8(s);
    };
    if (key == kRelayURL) {
        // Development builds may point at another relay without rebuilding.
        const QByteArray fromEnvironment = qgetenv("ZL_RELAY_URL");
        if (!fromEnvironment.isEmpty()) return QString::fromUtf8(fromEnvironment);
        return nonEmpty(ZL_RELAY_URL);
    }
    if (key == kFeedbackURL) {
        // Likewise for the feedback endpoint.
        const QByteArray fromEnvironment = qgetenv("ZL_FEEDBACK_URL");
        if (!fromEnvironment.isEmpty()) return QString::fromUtf8(fromEnvironment);
        return nonEmpty(ZL_FEEDBACK_URL);
    }
    if (key == kShortVersion) return QStringLiteral(ZL_VERSION);
    if (key == kVersion) return nonEmpty(ZL_BUILD_NUMBER);
    if (key == kSupportEmail) return nonEmpty(ZL_SUPPORT_EMAIL);
    if (key == kMailComposeURL) return nonEmpty(ZL_MAIL_COMPOSE_URL);
    if (key == kMailComposeName) return nonEmpty(ZL_MAIL_COMPOSE_NAME);
    if (key == kIdentifier) return QStringLiteral("com.zephlet.mac");
    // No update framework ships on this platform, so no feed keys.
    return std::nullopt;
}
} // namespace

std::optional<QString> value(const QString& key) {
    {
        std::lock_guard lock(gMutex);
        auto it = overrides().constFind(key);
        if (it != overrides().constEnd()) return *it;
    }
    return compiled(key);
}

void setOverride(const QString& key, std::optional<QString> v) {
    std::lock_guard lock(gMutex);
    overrides().insert(key, std::move(v));
}

void clearOverrides() {
    std::lock_guard lock(gMutex);
    overrides().clear();
}

} // namespace BundleInfo
