#include "Platform/PackageInstaller.h"

#include <QRegularExpression>

namespace Platform {

namespace {
QString caseName(PackageInstallError error) {
    switch (error) {
    case PackageInstallError::notAuthorized: return QStringLiteral("not-authorized");
    case PackageInstallError::cancelled: return QStringLiteral("cancelled");
    case PackageInstallError::failed: return QStringLiteral("failed");
    case PackageInstallError::unavailable: return QStringLiteral("unavailable");
    }
    return QStringLiteral("failed");
}
} // namespace

PackageInstallFailure::PackageInstallFailure(PackageInstallError error, QString code)
    : m_error(error), m_code(std::move(code)), m_what(logText().toUtf8()) {}

QString PackageInstallFailure::logText() const {
    return QStringLiteral("PackageKit.") + (m_code.isEmpty() ? caseName(m_error) : m_code);
}

QString PackageInstaller::command(const QStringList& packages) {
    return QStringLiteral("sudo apt install ") + packages.join(QLatin1Char(' '));
}

bool PackageInstaller::isPackageName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9][a-z0-9+.-]{1,100}$"));
    return pattern.match(name).hasMatch();
}

} // namespace Platform
