#include "Zephlet/Online/ClientInfo.h"

#include <QDateTime>

#include "Platform/Platform.h"
#include "Zephlet/BundleInfo.h"
#include "Zephlet/Defaults.h"

namespace ClientInfo {

QString header(const QString& edition, const std::optional<QString>& version, const QString& installed) {
    return QStringLiteral("edition=") + edition + QStringLiteral("; version=") +
           version.value_or(QStringLiteral("unknown")) + QStringLiteral("; installed=") + installed;
}

QString installMonth() {
    // Stand-in for the settings store's own rule until it lands: the stored
    // month when there is one, else this UTC month, recorded once.
    Defaults& defaults = Defaults::standard();
    const QString key = QStringLiteral("installMonth");
    if (const auto stored = defaults.string(key); stored && !stored->isEmpty()) return *stored;
    const QDate date = Platform::clock().now().toUTC().date();
    const QString month = QString::asprintf("%04d-%02d", date.year(), date.month());
    defaults.setString(key, month);
    return month;
}

QString current() { return header(QStringLiteral("website"), BundleInfo::shortVersion(), installMonth()); }

} // namespace ClientInfo
