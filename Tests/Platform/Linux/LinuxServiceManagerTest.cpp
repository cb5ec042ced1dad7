#include "Platform/Linux/LinuxServiceManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include "Support/TempDir.h"

namespace {

using Platform::ServiceStatus;
using Platform::Linux::LinuxServiceManager;

const QString kLabel = "com.zephlet.mac.agent";

QString read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

void write(const QString& path, const QString& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text.toUtf8());
}

class LinuxServiceManagerTest : public ::testing::Test {
protected:
    LinuxServiceManager make(bool userManager) {
        LinuxServiceManager::Host host;
        host.configHome = dir.path();
        host.executable = "/opt/Zephlet App/zephlet";
        host.userManager = userManager;
        host.displayVariables = {"DISPLAY"};
        host.run = [this](const QString& program, const QStringList& arguments) {
            commands.append(program + " " + arguments.join(' '));
            LinuxServiceManager::CommandResult result;
            result.exitStatus = 0;
            for (auto it = answers.constBegin(); it != answers.constEnd(); ++it)
                if (arguments.join(' ').contains(it.key())) result = *it;
            return result;
        };
        host.agentCopyRunning = [this](const QString&) { return agentRunning; };
        host.startAgentCopy = [this](const QString& label) {
            started.append(label);
            return startWorks;
        };
        return LinuxServiceManager(host);
    }
    void answer(const QString& command, std::optional<int> status, QString out = {}, QString err = {}) {
        answers.insert(command, {status, out, err});
    }

    TempDir dir;
    QStringList commands;
    QMap<QString, LinuxServiceManager::CommandResult> answers;
    QStringList started;
    bool agentRunning = false;
    bool startWorks = true;
};

TEST_F(LinuxServiceManagerTest, RegistersTheAgentAsAUserService) {
    LinuxServiceManager m = make(true);
    write(m.autostartPath(kLabel), "[Desktop Entry]\nExec=old\n"); // left from a session without systemd
    ASSERT_EQ(m.registerAgent(kLabel), std::nullopt);
    EXPECT_EQ(commands, (QStringList{"systemctl --user daemon-reload", "systemctl --user import-environment DISPLAY",
                                     "systemctl --user enable com.zephlet.mac.agent.service",
                                     "systemctl --user start --no-block com.zephlet.mac.agent.service"}));
    const QString unit = read(dir.file("systemd/user/com.zephlet.mac.agent.service"));
    EXPECT_TRUE(unit.contains("\nExecStart=\"/opt/Zephlet App/zephlet\"\n"));
    EXPECT_TRUE(unit.contains("\nEnvironment=\"XPC_SERVICE_NAME=com.zephlet.mac.agent\"\n"));
    EXPECT_TRUE(unit.contains("\nRestart=on-failure\n"));
    EXPECT_TRUE(unit.contains("\nWantedBy=graphical-session.target\n"));
    EXPECT_FALSE(QFile::exists(m.autostartPath(kLabel)));

    commands.clear();
    answer("is-enabled", 0, "enabled\n");
    EXPECT_EQ(m.agentStatus(kLabel), ServiceStatus::enabled);
    answer("is-enabled", 1, "disabled\n");
    EXPECT_EQ(m.agentStatus(kLabel), ServiceStatus::notRegistered);
    EXPECT_EQ(commands, QStringList(2, "systemctl --user is-enabled com.zephlet.mac.agent.service"));
}

TEST_F(LinuxServiceManagerTest, ServiceFailuresCarryStatusAndMessage) {
    LinuxServiceManager m = make(true);
    answer("enable", 1, {}, "Failed to enable unit: Access denied\n");
    EXPECT_EQ(m.registerAgent(kLabel), (Platform::ServiceError{1, "Failed to enable unit: Access denied"}));
    answer("daemon-reload", std::nullopt);
    EXPECT_EQ(m.registerAgent(kLabel)->code, LinuxServiceManager::kCannotRun);
}

TEST_F(LinuxServiceManagerTest, UnregistersWithoutWaitingForTheStop) {
    LinuxServiceManager m = make(true);
    EXPECT_EQ(m.unregisterAgent(kLabel), std::nullopt); // never registered: nothing to do
    EXPECT_TRUE(commands.isEmpty());
    ASSERT_EQ(m.registerAgent(kLabel), std::nullopt);
    commands.clear();
    EXPECT_EQ(m.unregisterAgent(kLabel), std::nullopt);
    EXPECT_EQ(commands, (QStringList{"systemctl --user disable com.zephlet.mac.agent.service",
                                     "systemctl --user stop --no-block com.zephlet.mac.agent.service"}));
}

TEST_F(LinuxServiceManagerTest, KickstartReportsTheExitStatus) {
    LinuxServiceManager m = make(true);
    answer("start com.zephlet", 5);
    EXPECT_EQ(m.kickstartAgent(kLabel), 5);
    EXPECT_EQ(commands.last(), "systemctl --user start com.zephlet.mac.agent.service");
    answer("start com.zephlet", std::nullopt);
    EXPECT_EQ(m.kickstartAgent(kLabel), std::nullopt);
}

// Registered from the build folder and then run from where it was
// installed: the agent, and the next login, start the program that runs.
TEST_F(LinuxServiceManagerTest, KickstartPointsTheAgentAtTheProgramThatRuns) {
    LinuxServiceManager m = make(true);
    const QString unit = dir.file("systemd/user/com.zephlet.mac.agent.service");
    write(unit, *LinuxServiceManager::unitText("/home/me/zephlet/build/zephlet", kLabel));
    EXPECT_EQ(m.kickstartAgent(kLabel), 0);
    EXPECT_EQ(commands, (QStringList{"systemctl --user daemon-reload", "systemctl --user import-environment DISPLAY",
                                     "systemctl --user restart com.zephlet.mac.agent.service"}));
    EXPECT_EQ(read(unit), *LinuxServiceManager::unitText("/opt/Zephlet App/zephlet", kLabel));
    // Already pointing here: started as it is.
    commands.clear();
    EXPECT_EQ(m.kickstartAgent(kLabel), 0);
    EXPECT_EQ(commands.last(), "systemctl --user start com.zephlet.mac.agent.service");
    EXPECT_FALSE(commands.contains("systemctl --user daemon-reload"));

    // Without systemd: the autostart entry, unless the user switched it off.
    LinuxServiceManager plain = make(false);
    const QString entry = plain.autostartPath(kLabel);
    const QString old = *LinuxServiceManager::agentEntryText("/home/me/zephlet/build/zephlet", kLabel);
    write(entry, old + "Hidden=true\n");
    agentRunning = true;
    EXPECT_EQ(plain.kickstartAgent(kLabel), 0);
    EXPECT_EQ(read(entry), old + "Hidden=true\n");
    write(entry, old);
    EXPECT_EQ(plain.kickstartAgent(kLabel), 0);
    EXPECT_EQ(read(entry), *LinuxServiceManager::agentEntryText("/opt/Zephlet App/zephlet", kLabel));
}

TEST_F(LinuxServiceManagerTest, WithoutSystemdTheAgentIsAnAutostartEntry) {
    LinuxServiceManager m = make(false);
    EXPECT_EQ(m.agentStatus(kLabel), ServiceStatus::notRegistered);
    ASSERT_EQ(m.registerAgent(kLabel), std::nullopt);
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_EQ(started, QStringList{kLabel});
    EXPECT_TRUE(read(m.autostartPath(kLabel))
                    .contains("\nExec=env XPC_SERVICE_NAME=com.zephlet.mac.agent \"/opt/Zephlet App/zephlet\"\n"));
    EXPECT_EQ(m.agentStatus(kLabel), ServiceStatus::enabled);

    agentRunning = true;
    EXPECT_EQ(m.kickstartAgent(kLabel), 0);
    EXPECT_EQ(started.size(), 1);
    agentRunning = false;
    EXPECT_EQ(m.kickstartAgent(kLabel), 0);
    EXPECT_EQ(started.size(), 2);
    startWorks = false;
    EXPECT_EQ(m.kickstartAgent(kLabel), std::nullopt);

    ASSERT_EQ(m.unregisterAgent(kLabel), std::nullopt);
    EXPECT_EQ(m.agentStatus(kLabel), ServiceStatus::notRegistered);
    EXPECT_TRUE(commands.isEmpty());
}

TEST_F(LinuxServiceManagerTest, LoginItemIsTheProgramsOwnAutostartEntry) {
    LinuxServiceManager m = make(false);
    EXPECT_EQ(m.loginItemStatus(), ServiceStatus::notRegistered);
    write(dir.file("autostart/zephlet.desktop"), "[Desktop Entry]\nExec=zephlet\nHidden=true\n");
    EXPECT_EQ(m.loginItemStatus(), ServiceStatus::notRegistered);
    write(dir.file("autostart/zephlet.desktop"), "[Desktop Entry]\nExec=zephlet\n");
    EXPECT_EQ(m.loginItemStatus(), ServiceStatus::enabled);
    EXPECT_EQ(m.unregisterLoginItem(), std::nullopt);
    EXPECT_FALSE(QFile::exists(dir.file("autostart/zephlet.desktop")));
}

TEST(LinuxServiceQuotingTest, PathsAreQuotedNeverInterpreted) {
    struct Case {
        QString path, unit, entry;
    };
    const Case cases[] = {
        {"/usr/bin/zephlet", "\"/usr/bin/zephlet\"", "/usr/bin/zephlet"},
        {"/opt/My App/zephlet", "\"/opt/My App/zephlet\"", "\"/opt/My App/zephlet\""},
        {"/a/$HOME;rm -rf ~", "\"/a/$$HOME;rm -rf ~\"", "\"/a/\\\\$HOME;rm -rf ~\""},
        {"/a/q\"b\\c%d", "\"/a/q\\\"b\\\\c%%d\"", "\"/a/q\\\\\"b\\\\\\\\c%%d\""},
        {"/a/100%", "\"/a/100%%\"", "/a/100%%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(LinuxServiceManager::quoteForUnit(c.path), c.unit) << c.path.toStdString();
        EXPECT_EQ(LinuxServiceManager::quoteForDesktopEntry(c.path), c.entry) << c.path.toStdString();
    }
    EXPECT_EQ(LinuxServiceManager::quoteForUnit("/a\nExecStartPre=/bin/evil"), std::nullopt);
    EXPECT_EQ(LinuxServiceManager::quoteForDesktopEntry("/a\rb"), std::nullopt);
    EXPECT_EQ(LinuxServiceManager::unitText("/a\n[Service]", kLabel), std::nullopt);
}

TEST_F(LinuxServiceManagerTest, UnusablePathIsRefusedBeforeAnythingIsWritten) {
    LinuxServiceManager::Host host;
    host.configHome = dir.path();
    host.executable = "/tmp/x\n[Install]";
    host.userManager = true;
    host.run = [this](const QString& p, const QStringList& a) {
        commands.append(p + " " + a.join(' '));
        return LinuxServiceManager::CommandResult{0, {}, {}};
    };
    LinuxServiceManager m(host);
    EXPECT_EQ(m.registerAgent(kLabel)->code, LinuxServiceManager::kUnusablePath);
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_FALSE(QFile::exists(m.unitPath(kLabel)));
}

} // namespace
