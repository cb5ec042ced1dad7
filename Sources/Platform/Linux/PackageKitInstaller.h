#pragma once

#include <QList>
#include <QPair>
#include <QStringList>
#include <QVariantList>

#include <optional>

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
    // The transaction's object path in CreateTransaction's reply; empty
    // when the reply is not one object path.
    static QString transactionPath(const QVariantList& reply);
    // The package ids to install from Resolve's Package signals (info and
    // id): only ids whose name ("name;version;arch;repo") was asked for,
    // none of a name already installed, each once. Nothing when an asked
    // name was not resolved at all.
    static std::optional<QStringList> idsToInstall(const QStringList& asked,
                                                   const QList<QPair<quint32, QString>>& resolved);
};

} // namespace Platform::Linux
