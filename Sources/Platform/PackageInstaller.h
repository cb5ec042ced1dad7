#pragma once

#include <QString>
#include <QStringList>

#include <exception>

#include "Foundation/Async.h"

namespace Platform {

// Why an installation did not happen.
enum class PackageInstallError {
    notAuthorized, // the user or the policy refused the administrator's permission
    cancelled,     // the user or the program called it off (also after a time-out)
    failed,        // the package system tried and failed, or answered nonsense
    unavailable,   // no package service answers on this desktop
};

class PackageInstallFailure : public std::exception {
public:
    // `code` is the package service's own name for the error
    // ("not-authorized"), or empty.
    PackageInstallFailure(PackageInstallError error, QString code = {});
    PackageInstallError error() const { return m_error; }
    const QString& code() const { return m_code; }
    // The text of a log's "error" field: "PackageKit." and the code, or the
    // case's name when the service gave none.
    QString logText() const;
    const char* what() const noexcept override { return m_what.constData(); }

private:
    PackageInstallError m_error;
    QString m_code;
    QByteArray m_what;
};

// Installs system packages (language data for on-device translation). The
// desktop asks the user for permission its own way (Linux: the polkit
// agent's password dialog), then the packages download in the background.
// The caller names packages only from the engine's own catalogue.
class PackageInstaller {
public:
    virtual ~PackageInstaller() = default;

    // Whether a package service answers on this desktop (asked anew each
    // time: it may start later).
    virtual Task<bool> available() = 0;
    // Installs the packages; ends when they are installed. Throws
    // PackageInstallFailure.
    virtual Task<void> install(QStringList packages) = 0;

    // The command that installs the packages by hand, for the user to run
    // where no package service answers.
    static QString command(const QStringList& packages);
    // Whether the text is a plain Debian package name (lower-case letters,
    // digits, "+", "-" and ".", starting with a letter or digit).
    static bool isPackageName(const QString& name);
};

} // namespace Platform
