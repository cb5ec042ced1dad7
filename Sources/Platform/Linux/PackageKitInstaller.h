#pragma once

#include "Platform/PackageInstaller.h"

namespace Platform::Linux {

// Installs packages through PackageKit on the system bus: a transaction
// with the interactive hint and the user's locale (so the desktop's polkit
// agent asks for the password), each name resolved to its package id, then
// installed with only trusted packages. The transaction's ErrorCode and
// Finished signals decide the outcome; a transaction that does not finish
// within the time-out is cancelled and fails. Names that are not plain
// package names never reach the bus.
class PackageKitInstaller final : public PackageInstaller {
public:
    // Seconds a transaction may take, the user's password included.
    static constexpr double kTimeout = 600;
    // The time-out in force: kTimeout, or a shorter one a test sets in
    // $ZL_TEST_PACKAGEKIT_TIMEOUT (seconds).
    static double timeout();

    Task<bool> available() override;
    Task<void> install(QStringList packages) override;

    // PackageKit's error enumeration to a failure.
    static PackageInstallFailure failureFor(quint32 errorCode);
    // The error name of PackageKit's D-Bus error replies to a failure.
    static PackageInstallFailure failureForDBusError(const QString& name);
};

} // namespace Platform::Linux
