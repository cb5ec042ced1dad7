#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <gtest/gtest.h>

#include "Support/AppPath.h"
#include "Support/TempDir.h"

// The program as a user starts it: offscreen, into a snapshot folder, then
// asked to quit with SIGTERM.
namespace {

struct ProgramResult {
    int exitCode = -1;
    QProcess::ExitStatus exitStatus = QProcess::CrashExit;
    QString log;
    QStringList files;
};

ProgramResult runUntil(const QStringList& arguments, const QString& waitForFile, const TempDir& dir) {
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.file("config"));
    env.insert("XDG_STATE_HOME", dir.file("state"));
    env.remove("ZL_PLATFORM");
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(appPath(), arguments);
    ProgramResult run;
    if (!process.waitForStarted(10000)) return run;
    // Waiting for the program's own output, not for time to pass.
    QDeadlineTimer deadline(30000);
    while (!QFile::exists(waitForFile) && !deadline.hasExpired() && process.state() == QProcess::Running)
        QThread::msleep(20);
    ::kill(pid_t(process.processId()), SIGTERM);
    if (!process.waitForFinished(10000)) process.kill();
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    QFile log(dir.file("state/zephlet/events.log"));
    if (log.open(QIODevice::ReadOnly)) run.log = QString::fromUtf8(log.readAll());
    run.files = QDir(dir.file("shots")).entryList(QDir::Files, QDir::Name);
    return run;
}

TEST(ProgramRun, SnapshotsThenQuitsCleanlyOnSigterm) {
    const struct {
        QStringList switches;
        QString picture;
    } cases[] = {
        {{"--onboarding"}, "onboarding-1-tryTranslate.png"},
        {{"--settings", "--settings-tab", "glossary"}, "settings.png"},
        {{"--online-choice"}, "online-choice.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.switches.join(' ').toStdString());
        TempDir dir;
        const ProgramResult run = runUntil(QStringList{"--snapshot", dir.file("shots")} + c.switches,
                                           QDir(dir.file("shots")).filePath(c.picture), dir);
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.files.contains(c.picture)) << run.files.join(' ').toStdString();
        EXPECT_TRUE(run.log.contains(
            QRegularExpression(QStringLiteral("Z launch hotkeys=(true|false),(true|false) screen=(true|false) "
                                              "trusted=(true|false) watch=true watch_hotkey=(true|false)\n"))))
            << run.log.toStdString();
        // The last line written before the quit made it to the file.
        EXPECT_TRUE(
            run.log.contains(QStringLiteral(" snapshot name=") + QFileInfo(c.picture).completeBaseName() + "\n"));
    }
}

// Two copies started together, over and over: each time exactly one keeps
// running, the other quits at once with status 0. Without a lock both saw
// each other in the process list and both quit.
TEST(ProgramRun, TwoCopiesStartedTogetherLeaveExactlyOne) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        ASSERT_TRUE(QDir().mkpath(dir.file("run")));
        ASSERT_TRUE(QFile::setPermissions(dir.file("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                QFileDevice::ExeOwner));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_CONFIG_HOME", dir.file("config"));
        env.insert("XDG_STATE_HOME", dir.file("state"));
        env.insert("XDG_RUNTIME_DIR", dir.file("run"));
        env.remove("ZL_PLATFORM");
        env.remove("XPC_SERVICE_NAME");
        QProcess copies[2];
        for (QProcess& p : copies) {
            p.setProcessEnvironment(env);
            p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        }
        for (QProcess& p : copies)
            p.start(appPath(), {});
        for (QProcess& p : copies)
            ASSERT_TRUE(p.waitForStarted(10000));

        // Both decide; the one that quits ends by itself.
        const QString logPath = dir.file("state/zephlet/events.log");
        static const QRegularExpression role(QStringLiteral(" startup_role .*role=(\\w+)"));
        QStringList roles;
        QDeadlineTimer deadline(60000);
        while (roles.size() < 2 && !deadline.hasExpired()) {
            QThread::msleep(20);
            QFile log(logPath);
            roles.clear();
            if (log.open(QIODevice::ReadOnly))
                for (const QString& line : QString::fromUtf8(log.readAll()).split('\n'))
                    if (const auto m = role.match(line); m.hasMatch()) roles.append(m.captured(1));
        }
        std::sort(roles.begin(), roles.end());
        EXPECT_EQ(roles, (QStringList{"quit", "run"}));

        int quitter = -1;
        while (quitter < 0 && !deadline.hasExpired()) {
            for (int i = 0; i < 2; ++i)
                if (copies[i].waitForFinished(10)) quitter = i;
        }
        ASSERT_GE(quitter, 0) << "neither copy quit";
        EXPECT_EQ(copies[quitter].exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copies[quitter].exitCode(), 0);
        QProcess& runner = copies[1 - quitter];
        EXPECT_EQ(runner.state(), QProcess::Running) << "the other copy must keep running";

        ::kill(pid_t(runner.processId()), SIGTERM);
        if (!runner.waitForFinished(10000)) runner.kill();
        EXPECT_EQ(runner.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(runner.exitCode(), 0);
    }
}

} // namespace
