#include "Zephlet/Online/DeviceID.h"

#include <QCryptographicHash>
#include <QFile>

#include "Zephlet/Text/RegexCache.h"

namespace DeviceID {

namespace {
// Fixed for good: changing it changes every device's identity.
constexpr char kPrefix[] = "zephlet-device-id-1:";
static_assert(sizeof(kPrefix) - 1 == 20, "the identity prefix is 20 characters");
} // namespace

QString hash(const QString& identifier) {
    QByteArray bytes(kPrefix);
    bytes += identifier.toUtf8();
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QStringList machineIDPaths() { return {QStringLiteral("/etc/machine-id"), QStringLiteral("/var/lib/dbus/machine-id")}; }

std::optional<QString> readMachineID(const QStringList& paths) {
    for (const QString& path : paths) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) continue;
        // The file is one short line; read no more than a little past it.
        const QString text = QString::fromLatin1(file.read(256)).trimmed();
        // systemd writes "uninitialized" early in boot; only a real
        // identifier counts.
        if (text.size() == 32 && RegexCache::get(QStringLiteral("^[0-9a-fA-F]{32}$")).match(text).hasMatch())
            return text;
    }
    return std::nullopt;
}

std::optional<QString> current() {
    static const std::optional<QString> identity = []() -> std::optional<QString> {
        const auto identifier = readMachineID(machineIDPaths());
        if (!identifier) return std::nullopt;
        return hash(*identifier);
    }();
    return identity;
}

} // namespace DeviceID
