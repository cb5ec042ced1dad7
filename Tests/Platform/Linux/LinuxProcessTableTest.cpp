#include "Platform/Linux/LinuxProcessTable.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>

#include "Support/ChildScenario.h"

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

// A copy of this test program that waits to be ended, in the environment
// the test gives it.
ZL_CHILD_SCENARIO(processTableIdleCopy) {
    for (;;)
        ::pause();
}

// Copies of another session of the same user (another runtime folder, or
// without one another display) are not this session's: never counted,
// never asked to quit. The same decision the single-instance lock makes by
// living in the runtime folder.
TEST(LinuxProcessTableTest, OnlyCopiesOfThisSessionCount) {
    struct Side {
        const char* runtime; // nullptr: unset
        const char* display;
    };
    const struct {
        const char* what;
        Side mine, copy;
        bool counted;
    } cases[] = {
        {"same runtime folder", {"/run/user/zl-a", ":71"}, {"/run/user/zl-a/", ":72"}, true},
        {"another runtime folder", {"/run/user/zl-a", ":71"}, {"/run/user/zl-b", ":71"}, false},
        {"no runtime folder, same display", {nullptr, ":71"}, {nullptr, ":71"}, true},
        {"no runtime folder, another display", {nullptr, ":71"}, {nullptr, ":72"}, false},
        {"a runtime folder against none", {nullptr, ":71"}, {"/run/user/zl-a", ":71"}, false},
        {"a relative runtime folder is none", {"run", ":71"}, {nullptr, ":71"}, true},
    };
    const auto saved = [](const char* name) {
        return qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    };
    const std::optional<QByteArray> runtime = saved("XDG_RUNTIME_DIR"), display = saved("DISPLAY"),
                                    wayland = saved("WAYLAND_DISPLAY");
    const auto put = [](const char* name, const char* value) {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ZL_CHILD_SCENARIO", "processTableIdleCopy");
        env.remove("WAYLAND_DISPLAY");
        env.insert("DISPLAY", c.copy.display);
        if (c.copy.runtime)
            env.insert("XDG_RUNTIME_DIR", c.copy.runtime);
        else
            env.remove("XDG_RUNTIME_DIR");
        QProcess copy;
        copy.setProcessEnvironment(env);
        copy.start(QCoreApplication::applicationFilePath(), {});
        ASSERT_TRUE(copy.waitForStarted());
        const qint32 pid = qint32(copy.processId());

        put("XDG_RUNTIME_DIR", c.mine.runtime);
        put("DISPLAY", c.mine.display);
        put("WAYLAND_DISPLAY", nullptr);
        LinuxProcessTable table;
        EXPECT_TRUE(LinuxProcessTable::processesRunning(LinuxProcessTable::ownExecutable(), ::getuid()).contains(pid));
        EXPECT_EQ(table.runningCopies().contains(pid), c.counted);
        EXPECT_EQ(table.isRunningCopy(pid), c.counted);
        if (!c.counted) {
            EXPECT_FALSE(table.requestTerminate(pid));
            EXPECT_EQ(copy.state(), QProcess::Running);
        }
        for (const auto& [name, value] : {std::pair{"XDG_RUNTIME_DIR", runtime}, std::pair{"DISPLAY", display},
                                          std::pair{"WAYLAND_DISPLAY", wayland}})
            put(name, value ? value->constData() : nullptr);
        copy.kill();
        copy.waitForFinished();
    }
}

} // namespace
