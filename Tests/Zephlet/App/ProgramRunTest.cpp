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

qint64 procField(qint64 pid, const char* file, const QByteArray& field) {
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QString::fromLatin1(file)));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field + ':')) return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// A recording as long as the file cap allowed (500 MB of 16 kHz audio,
// nine hours) run through --voice-eval: memory stays at what one piece and
// the recogniser need, far below the file, and Ctrl+C ends the run at
// once with what was heard.
TEST(ProgramRun, VoiceEvalOfALongRecordingStaysSmallAndStopsOnCtrlC) {
    TempDir dir;
    const QString clip = dir.file("long.wav");
    {
        QFile f(clip);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const quint32 data = 500u * 1024 * 1024;
        QByteArray header("RIFF");
        const auto u16 = [&](quint16 v) { header.append(char(v & 0xff)).append(char(v >> 8)); };
        const auto u32 = [&](quint32 v) {
            u16(quint16(v & 0xffff));
            u16(quint16(v >> 16));
        };
        u32(36 + data);
        header.append("WAVEfmt ");
        u32(16);
        u16(1);
        u16(1);
        u32(16000);
        u32(32000);
        u16(2);
        u16(16);
        header.append("data");
        u32(data);
        f.write(header);
        ASSERT_TRUE(f.resize(qint64(header.size()) + data)); // silence, and no disk taken
    }
    QProcess eval;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir.file("config"));
    env.insert("XDG_STATE_HOME", dir.file("state"));
    // Freed memory is given back at once, so what is measured is what is held.
    env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":quarantine_size_mb=16");
    env.remove("ZL_PLATFORM");
    eval.setProcessEnvironment(env);
    eval.start(appPath(), {"--voice-eval", clip});
    ASSERT_TRUE(eval.waitForStarted(10000));
    const qint64 pid = eval.processId();
    // Waits until a good part of the file went through, not for time.
    QDeadlineTimer deadline(120000);
    constexpr qint64 kThrough = 16LL * 1024 * 1024;
    while (procField(pid, "io", "rchar") < kThrough && !deadline.hasExpired() && eval.state() == QProcess::Running)
        QThread::msleep(20);
    if (eval.state() != QProcess::Running && eval.exitCode() == 2)
        GTEST_SKIP() << "no speech model here: " << eval.readAllStandardError().toStdString();
    ASSERT_GE(procField(pid, "io", "rchar"), kThrough) << "the clip did not play";
    const qint64 peakKiB = procField(pid, "status", "VmHWM");
    EXPECT_LT(peakKiB, 700 * 1024) << "memory follows the file";
    ::kill(pid_t(pid), SIGINT);
    ASSERT_TRUE(eval.waitForFinished(30000)) << "Ctrl+C did not stop the run";
    EXPECT_EQ(eval.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(eval.exitCode(), 1); // silence: nothing heard
    EXPECT_TRUE(eval.readAllStandardOutput().contains("= ")) << "the final text is still told";
}

} // namespace
