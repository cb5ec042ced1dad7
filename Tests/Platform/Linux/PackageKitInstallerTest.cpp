#include "Platform/Linux/PackageKitInstaller.h"

#include <gtest/gtest.h>

#include "Support/SimTest.h"
#include "Support/TaskProbe.h"

namespace {

using Platform::PackageInstallError;
using Platform::PackageInstaller;
using Platform::Linux::PackageKitInstaller;

TEST(PackageKitInstallerTest, ErrorsBecomeFailuresWithPackageKitsNames) {
    const struct {
        quint32 code;
        PackageInstallError error;
        const char* log;
    } cases[] = {
        {48, PackageInstallError::notAuthorized, "PackageKit.not-authorized"},
        {17, PackageInstallError::cancelled, "PackageKit.transaction-cancelled"},
        {10, PackageInstallError::failed, "PackageKit.package-download-failed"},
        {2, PackageInstallError::failed, "PackageKit.no-network"},
        {9999, PackageInstallError::failed, "PackageKit.error-9999"},
    };
    for (const auto& c : cases) {
        const auto failure = PackageKitInstaller::failureFor(c.code);
        EXPECT_EQ(failure.error(), c.error) << c.code;
        EXPECT_EQ(failure.logText(), QString::fromUtf8(c.log)) << c.code;
    }
    EXPECT_EQ(PackageKitInstaller::failureForDBusError("org.freedesktop.PackageKit.Transaction.RefusedByPolicy").error(),
              PackageInstallError::notAuthorized);
    EXPECT_EQ(PackageKitInstaller::failureForDBusError("org.freedesktop.DBus.Error.ServiceUnknown").error(),
              PackageInstallError::unavailable);
    EXPECT_EQ(PackageKitInstaller::failureForDBusError("org.freedesktop.DBus.Error.InvalidArgs").error(),
              PackageInstallError::failed);
}

TEST(PackageKitInstallerTest, OnlyPlainPackageNames) {
    for (const char* good : {"apertium-eng-spa", "apertium-en-gl", "libfoo2.0", "g++"})
        EXPECT_TRUE(PackageInstaller::isPackageName(QString::fromUtf8(good))) << good;
    for (const char* bad : {"", "a", "-rf", "Apertium", "apertium eng", "apertium;1.0;amd64", "../x", "a\nb",
                            "apertium-eng-spa --reinstall"})
        EXPECT_FALSE(PackageInstaller::isPackageName(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(PackageInstaller::command({"apertium-eng-spa", "apertium-es-pt"}),
              "sudo apt install apertium-eng-spa apertium-es-pt");
}

class PackageKitInstallerRefusal : public SimTest {};

// A name that is not a plain package name never reaches the bus.
TEST_F(PackageKitInstallerRefusal, BadNamesFailBeforeTheBus) {
    PackageKitInstaller installer;
    auto done = probe(installer.install({"apertium-eng-spa; rm"}));
    time().runPending();
    ASSERT_TRUE(done->done);
    const auto failure = done->errorAs<Platform::PackageInstallFailure>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->code(), "bad-name");
}

} // namespace
