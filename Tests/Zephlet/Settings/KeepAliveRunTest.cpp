#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Support/AppPath.h"

// The program started twice as a user starts it (no debug switch): the
// second copy quits and the log shows the roles taken.
namespace {

class TwoCopies {
public:
    TwoCopies() : m_dir(QFileInfo(appPath()).absolutePath() + QStringLiteral("/keepalive-XXXXXX")) {
        // Copies are told apart by executable path: a program of its own
        // keeps other tests' copies out of this one's count.
        m_program = m_dir.filePath(QStringLiteral("zephlet"));
        if (::link(appPathBytes(), m_program.toLocal8Bit().constData()) != 0)
            QFile::copy(appPath(), m_program);
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert("QT_QPA_PLATFORM", "offscreen");
        m_env.insert("XDG_CONFIG_HOME", m_dir.filePath("config"));
        m_env.insert("XDG_STATE_HOME", m_dir.filePath("state"));
        m_env.remove("ZL_PLATFORM");
        m_env.remove("XPC_SERVICE_NAME");
    }
    ~TwoCopies() {
        for (QProcess* p : {&first, &second}) {
            if (p->state() == QProcess::NotRunning) continue;
            p->kill();
            p->waitForFinished(5000);
        }
    }

    bool start(QProcess& process) {
        process.setProcessEnvironment(m_env);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start(m_program, {});
        return process.waitForStarted(10000);
    }
    QString log() const {
        QFile f(m_dir.filePath("state/zephlet/events.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // Waits for the program's own output, not for time to pass.
    bool waitForLog(const QString& text, const QProcess& alive) const {
        QDeadlineTimer deadline(30000);
        while (!log().contains(text)) {
            if (deadline.hasExpired() || alive.state() != QProcess::Running) return false;
            QThread::msleep(20);
        }
        return true;
    }

    QProcess first;
    QProcess second;

private:
    QTemporaryDir m_dir;
    QString m_program;
    QProcessEnvironment m_env;
};

TEST(KeepAliveRun, SecondCopyQuitsAndTheFirstKeepsRunning) {
    TwoCopies run;
    ASSERT_TRUE(run.start(run.first));
    ASSERT_TRUE(run.waitForLog(" launch ", run.first)) << run.log().toStdString();
    EXPECT_TRUE(run.log().contains(" startup_role by_agent=false others=0 role=run yield=false\n"));

    ASSERT_TRUE(run.start(run.second));
    ASSERT_TRUE(run.second.waitForFinished(30000));
    EXPECT_EQ(run.second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.second.exitCode(), 0);
    EXPECT_TRUE(run.log().contains(" startup_role by_agent=false others=1 role=quit yield=false\n"))
        << run.log().toStdString();
    EXPECT_EQ(run.log().count(" launch "), 1);
    EXPECT_EQ(run.first.state(), QProcess::Running);

    ::kill(pid_t(run.first.processId()), SIGTERM);
    ASSERT_TRUE(run.first.waitForFinished(10000));
    EXPECT_EQ(run.first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(run.first.exitCode(), 0);
}

} // namespace
