#include "Zephlet/Core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "Support/SimTest.h"
#include "Support/TempDir.h"
#include "Zephlet/Core/TestMode.h"

namespace {

// Lets the log write for real, into a temporary folder.
class LogTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        TestMode::setActive(false);
        Log::setLocation(path());
    }
    void TearDown() override {
        Log::drain(5);
        Log::setLocation(QString());
        TestMode::setActive(true);
        SimTest::TearDown();
    }
    QString path() const { return dir.file(QStringLiteral("events.log")); }
    QString rotated() const { return dir.file(QStringLiteral("events.1.log")); }
    QByteArray contents(const QString& p) const {
        QFile f(p);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void makeFile(const QString& p, qint64 size) {
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(size));
    }
    TempDir dir;
};

const QDateTime kTime(QDate(2025, 1, 31), QTime(9, 5, 7, 42), Qt::UTC);

TEST_F(LogTest, LineFormat) {
    EXPECT_EQ(Log::line(kTime, QStringLiteral("analytics_sent"), {{QStringLiteral("status"), QStringLiteral("200")}}),
              QStringLiteral("2025-01-31T09:05:07.042Z analytics_sent status=200"));
    EXPECT_EQ(Log::line(kTime, QStringLiteral("launch"), {}), QStringLiteral("2025-01-31T09:05:07.042Z launch"));
    EXPECT_EQ(Log::line(kTime, QStringLiteral("e"),
                        {{QStringLiteral("ms"), QStringLiteral("5")},
                         {QStringLiteral("chars"), QStringLiteral("3")},
                         {QStringLiteral("Zed"), QString()},
                         {QStringLiteral("why"), QStringLiteral("a b=c\nd")}}),
              QStringLiteral("2025-01-31T09:05:07.042Z e Zed= chars=3 ms=5 why=a%20b%3Dc%0Ad"));
    EXPECT_EQ(Log::line(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC), QStringLiteral("x"), {}),
              QStringLiteral("1999-12-31T23:59:59.999Z x"));
}

// The line is written straight into its UTF-8 bytes; they are what the
// escaping rule says of each part, whatever the text holds.
TEST_F(LogTest, LineBytesFollowTheEscapingOfEveryKindOfText) {
    const QList<QString> texts = {
        QStringLiteral("plain"),
        QString(),
        QStringLiteral("a b=c%d"),
        QStringLiteral("tab\there\r\n"),
        QString::fromUtf16(u"C1\u0085 DEL\u007F"),
        QString::fromUtf16(u"\u4E2D\u6587 text"),
        QString::fromUtf16(u"line\u2028para\u2029"),
        QString::fromUtf16(u"emoji \U0001F600 end"),
        QString(QChar(0xD800)) + QStringLiteral("lone") + QChar(0xDC00),
    };
    for (const QString& text : texts) {
        const QString name = text.isEmpty() ? QStringLiteral("e") : text;
        const QString expected = QStringLiteral("2025-01-31T09:05:07.042Z ") + Log::escape(name) +
                                 QStringLiteral(" k=") + Log::escape(text);
        EXPECT_EQ(Log::line(kTime, name, {{QStringLiteral("k"), text}}).toUtf8(), expected.toUtf8())
            << text.toStdString();
    }
}

TEST_F(LogTest, EventAppendsLinesInOrder) {
    time().setNow(kTime);
    Log::event(QStringLiteral("first"));
    Log::event(QStringLiteral("second"), {{QStringLiteral("k"), QStringLiteral("v")}});
    ASSERT_TRUE(Log::drain(5));
    EXPECT_EQ(contents(path()), QByteArray("2025-01-31T09:05:07.042Z first\n2025-01-31T09:05:07.042Z second k=v\n"));
}

TEST_F(LogTest, TestModeWritesNothing) {
    TestMode::setActive(true);
    Log::event(QStringLiteral("silent"));
    Log::drain(5);
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(LogTest, RotatesOnlyAboveFiveMebibytesAndReplacesPredecessor) {
    makeFile(path(), 5'242'880);
    Log::event(QStringLiteral("a"));
    ASSERT_TRUE(Log::drain(5));
    EXPECT_FALSE(QFile::exists(rotated()));
    EXPECT_GT(QFileInfo(path()).size(), 5'242'880);

    makeFile(rotated(), 10); // an older predecessor
    Log::event(QStringLiteral("b"));
    ASSERT_TRUE(Log::drain(5));
    EXPECT_GT(QFileInfo(rotated()).size(), 5'242'880);
    EXPECT_TRUE(contents(path()).endsWith(" b\n"));
    EXPECT_EQ(contents(path()).count('\n'), 1);
}

TEST_F(LogTest, RotatesForAgeOnlyWhereCreationDateIsKnown) {
    makeFile(path(), 10);
    const QDateTime created = QFileInfo(path()).birthTime();
    if (!created.isValid()) {
        Log::rotateIfNeeded(path(), QDateTime::currentDateTimeUtc().addYears(5));
        EXPECT_FALSE(QFile::exists(rotated())); // size alone rotates here
        return;
    }
    Log::rotateIfNeeded(path(), created.addSecs(604'800));
    EXPECT_FALSE(QFile::exists(rotated()));
    // A millisecond past seven days is more than seven days.
    Log::rotateIfNeeded(path(), created.addMSecs(604'800'001));
    EXPECT_TRUE(QFile::exists(rotated()));
    EXPECT_FALSE(QFile::exists(path()));
}

// When the predecessor cannot be replaced, nothing is lost: the file keeps
// growing and rotation is tried again with the next line.
TEST_F(LogTest, BlockedRotationKeepsAppending) {
    makeFile(path(), 5'242'881);
    ASSERT_TRUE(QDir().mkpath(rotated() + QStringLiteral("/occupied")));
    Log::event(QStringLiteral("kept"));
    ASSERT_TRUE(Log::drain(5));
    EXPECT_TRUE(contents(path()).endsWith(" kept\n"));

    ASSERT_TRUE(QDir(rotated()).removeRecursively());
    Log::event(QStringLiteral("next"));
    ASSERT_TRUE(Log::drain(5));
    EXPECT_TRUE(contents(rotated()).endsWith(" kept\n"));
    EXPECT_TRUE(contents(path()).endsWith(" next\n"));
    EXPECT_EQ(contents(path()).count('\n'), 1);
}

// Between two lines the user (or a cleaner) may remove the file, move it
// aside or put another in its place, and the program may point the log
// elsewhere: the next line, from whichever thread, goes to the file now at
// the log's path, and the one moved away gets nothing more.
TEST_F(LogTest, TheNextLineGoesToTheFileNowAtThePath) {
    struct Case {
        const char* what;
        std::function<void(const QString& path, const QString& aside)> change;
        QByteArray asideHolds;
    } cases[] = {
        {"removed", [](const QString& path, const QString&) { QFile::remove(path); }, QByteArray()},
        {"moved aside", [](const QString& path, const QString& aside) { QFile::rename(path, aside); }, " before\n"},
        {"replaced",
         [](const QString& path, const QString& aside) {
             QFile::rename(path, aside);
             QFile f(path);
             (void)f.open(QIODevice::WriteOnly);
             f.write("new\n");
         },
         " before\n"},
    };
    // One thread that logs before each change and after it.
    std::mutex m;
    std::condition_variable turn;
    std::function<void()> job;
    bool stop = false;
    std::thread worker([&] {
        for (;;) {
            std::unique_lock lock(m);
            turn.wait(lock, [&] { return stop || job; });
            if (!job) return;
            job();
            job = nullptr;
            turn.notify_all();
        }
    });
    const auto onWorker = [&](const QString& name) {
        std::unique_lock lock(m);
        job = [name] { Log::event(name); };
        turn.notify_all();
        turn.wait(lock, [&] { return !job; });
    };
    int n = 0;
    for (const Case& c : cases) {
        const QString path = dir.file(QStringLiteral("case%1.log").arg(n));
        const QString aside = dir.file(QStringLiteral("case%1-aside.log").arg(n++));
        Log::setLocation(path);
        // A thread that logged before the change logs after it too.
        onWorker(QStringLiteral("before"));
        Log::event(QStringLiteral("before"));
        EXPECT_TRUE(Log::drain(5));
        c.change(path, aside);
        onWorker(QStringLiteral("after"));
        Log::event(QStringLiteral("after"));
        EXPECT_TRUE(Log::drain(5));
        const QByteArray now = contents(path);
        EXPECT_EQ(now.count(" after\n"), 2) << c.what;
        EXPECT_FALSE(now.contains(" before\n")) << c.what;
        if (!c.asideHolds.isEmpty()) {
            EXPECT_EQ(contents(aside).count(c.asideHolds), 2) << c.what;
            EXPECT_FALSE(contents(aside).contains(" after\n")) << c.what;
        }
    }
    // Pointed elsewhere, a thread's next line follows.
    Log::setLocation(dir.file(QStringLiteral("elsewhere.log")));
    onWorker(QStringLiteral("moved"));
    {
        std::lock_guard lock(m);
        stop = true;
    }
    turn.notify_all();
    worker.join();
    ASSERT_TRUE(Log::drain(5));
    EXPECT_TRUE(contents(dir.file(QStringLiteral("elsewhere.log"))).endsWith(" moved\n"));
}

TEST_F(LogTest, UnwritableFolderDropsLinesSilently) {
    Log::setLocation(QStringLiteral("/proc/zephlet-none/events.log"));
    Log::event(QStringLiteral("lost"));
    EXPECT_TRUE(Log::drain(5));
}

TEST_F(LogTest, ManyThreadsNeverInterleave) {
    constexpr int kThreads = 8, kEach = 1250;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                Log::event(QStringLiteral("load"), {{QStringLiteral("t"), QString::number(t)},
                                                    {QStringLiteral("i"), QString::number(i)},
                                                    {QStringLiteral("pad"), QString(40, QLatin1Char('x'))}});
        });
    for (auto& th : threads)
        th.join();
    ASSERT_TRUE(Log::drain(30));
    const QList<QByteArray> lines = contents(path()).split('\n');
    ASSERT_EQ(lines.size(), kThreads * kEach + 1); // trailing empty piece
    QSet<QByteArray> seen;
    for (int n = 0; n < kThreads * kEach; ++n) {
        const QList<QByteArray> parts = lines[n].split(' ');
        ASSERT_EQ(parts.size(), 5) << lines[n].constData();
        EXPECT_EQ(parts[1], "load");
        EXPECT_EQ(parts[3], "pad=" + QByteArray(40, 'x'));
        seen.insert(parts[2] + parts[4]);
    }
    EXPECT_EQ(seen.size(), kThreads * kEach);
}

// Whatever a value holds, its event stays one line of the file and reads
// back as it was given.
TEST_F(LogTest, EscapedFieldsKeepEveryEventOnOneLineAndParseBack) {
    struct Case {
        const char* what;
        QString value;
        QString written;
    } cases[] = {
        {"plain", u"abc-1.5_x#y/z"_qs, u"abc-1.5_x#y/z"_qs},
        {"space and equals", u"a b=c"_qs, u"a%20b%3Dc"_qs},
        {"line breaks", u"one\ntwo\r\nthree"_qs, u"one%0Atwo%0D%0Athree"_qs},
        {"the escape itself", u"100% sure %41"_qs, u"100%25%20sure%20%2541"_qs},
        {"tab, NUL, DEL", u"a\tb"_qs + QChar(0) + QChar(0x7F), u"a%09b%00%7F"_qs},
        {"C1 next line", u"x"_qs + QChar(0x85) + u"y"_qs, u"x%C2%85y"_qs},
        {"line and paragraph separators", QString(QChar(0x2028)) + QChar(0x2029), u"%E2%80%A8%E2%80%A9"_qs},
        {"bidi overrides and isolates", u"a"_qs + QChar(0x202E) + u"b"_qs + QChar(0x2066) + QChar(0x2069),
         u"a%E2%80%AEb%E2%81%A6%E2%81%A9"_qs},
        {"bidi embeddings and marks", QString(QChar(0x202A)) + QChar(0x202C) + QChar(0x200F),
         u"%E2%80%AA%E2%80%AC%E2%80%8F"_qs},
        {"other text unchanged", u"中文 ✓ 😀"_qs, u"中文%20✓%20😀"_qs},
        {"empty", QString(), QString()},
    };
    time().setNow(kTime);
    Log::Fields all;
    for (const Case& c : cases) {
        EXPECT_EQ(Log::escape(c.value), c.written) << c.what;
        EXPECT_EQ(Log::unescape(c.written), c.value) << c.what;
        const QString line = Log::line(kTime, u"e"_qs, {{u"k"_qs, c.value}});
        EXPECT_EQ(line, u"2025-01-31T09:05:07.042Z e k="_qs + c.written) << c.what;
        all.insert(QString::fromLatin1(c.what), c.value);
    }
    // Keys and names are escaped the same way; through the file, every
    // event is one line that parses back whole.
    Log::event(u"first event"_qs, all);
    Log::event(u"second"_qs, {{u"why"_qs, u"a b=c\nd"_qs}});
    ASSERT_TRUE(Log::drain(5));
    const QList<QByteArray> lines = contents(path()).split('\n');
    ASSERT_EQ(lines.size(), 3) << contents(path()).constData(); // and the empty piece after the last
    const auto first = Log::parse(QString::fromUtf8(lines[0]));
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, (Log::Entry{kTime, u"first event"_qs, all}));
    EXPECT_EQ(Log::parse(QString::fromUtf8(lines[1])),
              (Log::Entry{kTime, u"second"_qs, {{u"why"_qs, u"a b=c\nd"_qs}}}));
    // What is not a line of the log does not parse.
    EXPECT_EQ(Log::parse(QString()), std::nullopt);
    EXPECT_EQ(Log::parse(u"yesterday launch"_qs), std::nullopt);
    EXPECT_EQ(Log::parse(u"2025-01-31T09:05:07.042Z e novalue"_qs), std::nullopt);
}

TEST_F(LogTest, FileAndFolderAreTheUsersAlone) {
    const QString folder = dir.file(u"state/zephlet"_qs);
    Log::setLocation(folder + u"/events.log"_qs);
    Log::event(u"private"_qs);
    ASSERT_TRUE(Log::drain(5));
    const QFileDevice::Permissions owner =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser;
    EXPECT_EQ(QFileInfo(folder + u"/events.log"_qs).permissions(), owner);
    EXPECT_EQ(QFileInfo(folder).permissions(), owner | QFileDevice::ExeOwner | QFileDevice::ExeUser);

    // A folder left open to others by an earlier run is closed again.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ExeGroup |
                                                  QFileDevice::ReadOther | QFileDevice::ExeOther));
    Log::setLocation(folder + u"/events.log"_qs);
    EXPECT_EQ(QFileInfo(folder).permissions(), owner | QFileDevice::ExeOwner | QFileDevice::ExeUser);

    // So is a log file an earlier run left readable by others.
    ASSERT_TRUE(QFile::setPermissions(folder + u"/events.log"_qs,
                                      QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther));
    Log::event(u"private"_qs);
    ASSERT_TRUE(Log::drain(5));
    EXPECT_EQ(QFileInfo(folder + u"/events.log"_qs).permissions(), owner);
}

TEST_F(LogTest, ElapsedMillisecondsTruncate) {
    const double start = time().monotonic();
    time().advance(1.5);
    EXPECT_EQ(Log::ms(start), QStringLiteral("1500"));
    const double later = time().monotonic();
    time().advance(0.0009);
    EXPECT_EQ(Log::ms(later), QStringLiteral("0"));
    EXPECT_EQ(Log::ms(time().monotonic() + 2.0), QStringLiteral("-2000"));
    EXPECT_EQ(Log::ms(time().now().addMSecs(-250)), QStringLiteral("250"));
}

TEST_F(LogTest, ErrorCodes) {
    EXPECT_EQ(Log::error(TranslationError::nothingToTranslate), QStringLiteral("TranslationError.nothingToTranslate"));
    EXPECT_EQ(Log::error(TranslationError::notInstalled), QStringLiteral("TranslationError.notInstalled"));
    EXPECT_EQ(Log::error(TranslationError::other), QStringLiteral("TranslationError.other"));
    EXPECT_EQ(Log::error(DomainError{kURLErrorDomain, -1001, QStringLiteral("timed out")}),
              QStringLiteral("NSURLErrorDomain#-1001"));
}

} // namespace
