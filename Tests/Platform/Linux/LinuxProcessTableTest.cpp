#include "Platform/Linux/LinuxProcessTable.h"

#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Platform::Linux::LinuxProcessTable;

TEST(LinuxProcessTableTest, CopiesAreFoundByExecutableAndUserNotByName) {
    const QString sleepPath = QFileInfo(QStandardPaths::findExecutable("sleep")).canonicalFilePath();
    ASSERT_FALSE(sleepPath.isEmpty());
    QProcess sleeper;
    sleeper.start(sleepPath, {"30"});
    ASSERT_TRUE(sleeper.waitForStarted());
    const qint32 pid = qint32(sleeper.processId());

    EXPECT_EQ(LinuxProcessTable::executableOf(pid), sleepPath);
    EXPECT_TRUE(LinuxProcessTable::processesRunning(sleepPath, ::getuid()).contains(pid));
    EXPECT_FALSE(LinuxProcessTable::processesRunning(sleepPath, ::getuid() + 1).contains(pid));

    LinuxProcessTable table;
    const QList<qint32> copies = table.runningCopies();
    EXPECT_TRUE(copies.contains(table.currentPid()));
    EXPECT_FALSE(copies.contains(pid));
    // Not a copy of this program: never signalled.
    EXPECT_FALSE(table.requestTerminate(pid));
    EXPECT_FALSE(table.requestTerminate(table.currentPid()));
    EXPECT_EQ(sleeper.state(), QProcess::Running);
    sleeper.kill();
    sleeper.waitForFinished();
}

TEST(LinuxProcessTableTest, ACopyThatExitedIsNoLongerRunning) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) ::_exit(0);
    // Waits for the exit without reaping: the child stays a zombie of this
    // very executable.
    siginfo_t info{};
    ASSERT_EQ(::waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(LinuxProcessTable().isRunningCopy(child));
    int status = 0;
    ::waitpid(child, &status, 0);
}

TEST(LinuxProcessTableTest, ReadsEnvironments) {
    LinuxProcessTable table;
    qputenv("ZL_TABLE_TEST", "on");
    EXPECT_EQ(table.environmentValue("ZL_TABLE_TEST"), "on");
    qunsetenv("ZL_TABLE_TEST");
    EXPECT_EQ(table.environmentValue("ZL_TABLE_TEST"), std::nullopt);
    EXPECT_EQ(LinuxProcessTable::environmentOf(table.currentPid(), "ZL_PLATFORM"),
              qEnvironmentVariableIsSet("ZL_PLATFORM") ? std::optional<QString>(qEnvironmentVariable("ZL_PLATFORM"))
                                                       : std::nullopt);
}

} // namespace
