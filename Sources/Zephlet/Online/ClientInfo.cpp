#include "Zephlet/Online/ClientInfo.h"

#include <QDateTime>

#include "Platform/Platform.h"
#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"

namespace ClientInfo {

QString header(const QString& edition, const std::optional<QString>& version, const QString& installed) {
    return QStringLiteral("edition=") + edition + QStringLiteral("; version=") +
           version.value_or(QStringLiteral("unknown")) + QStringLiteral("; installed=") + installed;
}

QString installMonth() { return Prefs::installMonth(Defaults::standard(), Platform::clock().now()); }

QString current() { return header(QStringLiteral("website"), BundleInfo::shortVersion(), installMonth()); }

} // namespace ClientInfo
