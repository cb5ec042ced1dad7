#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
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

// The program's copies whose environment names `configHome`, however they
// were started (the detached copy the agent starts is nobody's child).
QList<qint64> copiesWithConfig(const QString& configHome) {
    QList<qint64> out;
    const QString program = QFileInfo(appPath()).canonicalFilePath();
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok || QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).canonicalFilePath() != program) continue;
        QFile status(QStringLiteral("/proc/%1/status").arg(entry));
        if (!status.open(QIODevice::ReadOnly) || status.readAll().contains("State:\tZ")) continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        if (environ.open(QIODevice::ReadOnly) &&
            environ.readAll().split('\0').contains(("XDG_CONFIG_HOME=" + configHome).toLocal8Bit()))
            out.append(pid);
    }
    return out;
}

QStringList roles(const QString& logPath) {
    static const QRegularExpression role(QStringLiteral(" startup_role .*role=(\\w+)"));
    QStringList out;
    QFile log(logPath);
    if (log.open(QIODevice::ReadOnly))
        for (const QString& line : QString::fromUtf8(log.readAll()).split('\n'))
            if (const auto m = role.match(line); m.hasMatch()) out.append(m.captured(1));
    return out;
}

// A user quits the program right after it switched keep-alive on (here as
// the move from the old login item does it at launch; the first run does
// the same): the copy the agent starts at that moment, still on its way
// up, quits too instead of running on after the user's quit. Both end
// with status 0, and with leak detection on.
TEST(ProgramRun, AQuitRightAfterKeepAliveWentOnLeavesNoCopy) {
    TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.file("run")));
    ASSERT_TRUE(QFile::setPermissions(dir.file("run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                            QFileDevice::ExeOwner));
    ASSERT_TRUE(QDir().mkpath(dir.file("config/autostart")));
    {
        QFile entry(dir.file("config/autostart/zephlet.desktop"));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write("[Desktop Entry]\nType=Application\nName=Zephlet\nExec=zephlet\n");
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.file("config"));
    env.insert("XDG_STATE_HOME", dir.file("state"));
    env.insert("XDG_RUNTIME_DIR", dir.file("run"));
    env.remove("ZL_PLATFORM");
    env.remove("XPC_SERVICE_NAME");
    env.remove("INVOCATION_ID");
    QProcess first;
    first.setProcessEnvironment(env);
    first.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    first.start(appPath(), {});
    ASSERT_TRUE(first.waitForStarted(10000));

    const QString logPath = dir.file("state/zephlet/events.log");
    QDeadlineTimer deadline(90000);
    const auto logHas = [&](const char* text) {
        QFile log(logPath);
        return log.open(QIODevice::ReadOnly) && log.readAll().contains(text);
    };
    while (!logHas(" keep_alive_migrated") && !deadline.hasExpired() && first.state() == QProcess::Running)
        QThread::msleep(5);
    ASSERT_TRUE(logHas(" keep_alive_migrated")) << "keep-alive never went on";
    // The agent's copy has been started; the user quits at once.
    ::kill(pid_t(first.processId()), SIGTERM);
    ASSERT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    // The agent's copy decides, then ends by itself.
    while (roles(logPath).size() < 2 && !deadline.hasExpired())
        QThread::msleep(20);
    EXPECT_EQ(roles(logPath), (QStringList{"run", "quit"}));
    QList<qint64> left = copiesWithConfig(dir.file("config"));
    while (!left.isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(20);
        left = copiesWithConfig(dir.file("config"));
    }
    EXPECT_TRUE(left.isEmpty()) << "a copy runs on after the quit";
    for (qint64 pid : left)
        ::kill(pid_t(pid), SIGKILL);
}

// A named pipe where the settings file goes (a shell redirect gone wrong)
// neither holds the start nor deafens the program to a quit: it is set
// aside as a damaged file is, and SIGTERM ends the program with status 0.
TEST(ProgramRun, APipeAtTheSettingsPathIsSetAside) {
    TempDir dir;
    ASSERT_TRUE(QDir().mkpath(dir.file("config/zephlet")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.file("config/zephlet/settings.json")).constData(), 0600), 0);
    const ProgramResult run =
        runUntil({"--snapshot", dir.file("shots"), "--online-choice"}, dir.file("shots/online-choice.png"), dir);
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.files.contains("online-choice.png")) << "the program did not get going";
    EXPECT_TRUE(run.log.contains(" settings_set_aside file=settings.json.damaged-")) << run.log.toStdString();
    EXPECT_TRUE(run.log.contains(" why=not_a_file")) << run.log.toStdString();
    EXPECT_TRUE(QFileInfo(dir.file("config/zephlet/settings.json")).isFile());
}

} // namespace
