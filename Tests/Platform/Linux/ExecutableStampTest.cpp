#include "Platform/Linux/ExecutableStamp.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

#include "Support/TempDir.h"

namespace {

using Platform::Linux::executableStamp;

// One build of a program, installed at `path` with the modification time a
// package would give it.
QString install(const QString& from, const QString& path, const QDateTime& packaged) {
    EXPECT_TRUE(QFile::copy(from, path));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadWrite));
    EXPECT_TRUE(file.setFileTime(packaged, QFileDevice::FileModificationTime));
    return path;
}

// The same installed file gives the same stamp in every process that runs
// it; an update (another file, even of the same size) gives another; no
// process, or none any more, gives nothing.
TEST(ExecutableStampTest, TellsBuildsApart) {
    const QString sleep = QFileInfo(QStandardPaths::findExecutable(QStringLiteral("sleep"))).canonicalFilePath();
    ASSERT_FALSE(sleep.isEmpty());
    TempDir dir;
    const QDateTime first = QDateTime::fromSecsSinceEpoch(1700000000);
    const QString v1 = install(sleep, dir.file(QStringLiteral("chat-1")), first);
    const QString v2 = install(sleep, dir.file(QStringLiteral("chat-2")), first.addDays(30));

    std::vector<std::unique_ptr<QProcess>> running;
    auto start = [&](const QString& program) {
        running.push_back(std::make_unique<QProcess>());
        running.back()->start(program, {QStringLiteral("30")});
        EXPECT_TRUE(running.back()->waitForStarted());
        return qint32(running.back()->processId());
    };
    const qint32 a = start(v1), b = start(v1), c = start(v2);
    const auto stampA = executableStamp(a);
    ASSERT_TRUE(stampA);
    EXPECT_TRUE(stampA->startsWith(QString::number(QFileInfo(v1).size()) + QLatin1Char('-'))) << stampA->toStdString();
    EXPECT_FALSE(stampA->contains(QLatin1Char('|'))); // it sits inside a "|"-separated key
    EXPECT_EQ(executableStamp(b), stampA);
    EXPECT_NE(executableStamp(c), stampA);
    ASSERT_TRUE(executableStamp(c));

    for (auto& p : running) {
        p->kill();
        p->waitForFinished();
    }
    EXPECT_EQ(executableStamp(a), std::nullopt); // reaped: no such process
    EXPECT_EQ(executableStamp(0), std::nullopt);
    EXPECT_EQ(executableStamp(-4), std::nullopt);
}

} // namespace
