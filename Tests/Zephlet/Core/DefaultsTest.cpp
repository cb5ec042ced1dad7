#include "Zephlet/Core/Defaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>

#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <thread>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Support/TempDir.h"

namespace {

class DefaultsTest : public SimTest {
protected:
    TempDir dir;
    QString path() const { return dir.file(QStringLiteral("settings.json")); }
    void writeFile(const QByteArray& bytes) {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
};

TEST_F(DefaultsTest, ReadsAreTypedAndWrongTypesGiveNothing) {
    Defaults d;
    d.setBool(QStringLiteral("b"), true);
    d.setInteger(QStringLiteral("i"), 42);
    d.setDouble(QStringLiteral("d"), 1.5);
    d.setString(QStringLiteral("s"), QStringLiteral("x"));
    d.setData(QStringLiteral("data"), QByteArray("\x00\xff", 2));
    d.setStringList(QStringLiteral("list"), {QStringLiteral("a")});

    EXPECT_EQ(d.boolValue(QStringLiteral("b")), true);
    EXPECT_EQ(d.integer(QStringLiteral("i")), 42);
    EXPECT_EQ(d.doubleValue(QStringLiteral("i")), 42.0);
    EXPECT_EQ(d.integer(QStringLiteral("d")), std::nullopt); // not integral
    EXPECT_EQ(d.string(QStringLiteral("s")), QStringLiteral("x"));
    EXPECT_EQ(d.data(QStringLiteral("data")), QByteArray("\x00\xff", 2));
    EXPECT_EQ(d.stringList(QStringLiteral("list")), QStringList{QStringLiteral("a")});

    EXPECT_EQ(d.boolValue(QStringLiteral("s")), std::nullopt);
    EXPECT_EQ(d.string(QStringLiteral("b")), std::nullopt);
    EXPECT_EQ(d.integer(QStringLiteral("missing")), std::nullopt);
    EXPECT_EQ(d.data(QStringLiteral("s")), std::nullopt);
    EXPECT_EQ(d.dictionary(QStringLiteral("list")), std::nullopt);
    d.set(QStringLiteral("mixed"), QJsonArray{QStringLiteral("a"), 1});
    EXPECT_EQ(d.stringList(QStringLiteral("mixed")), std::nullopt);

    d.remove(QStringLiteral("b"));
    EXPECT_FALSE(d.contains(QStringLiteral("b")));
}

TEST_F(DefaultsTest, BurstOfWritesCostsOneFileWriteAndPersists) {
    {
        Defaults d(path());
        for (int i = 0; i < 1000; ++i)
            d.setInteger(QStringLiteral("counter"), i);
        EXPECT_EQ(d.writeCount(), 0);
        time().runPending();
        EXPECT_EQ(d.writeCount(), 1);
        d.setString(QStringLiteral("late"), QStringLiteral("v"));
    } // flushed at destruction
    Defaults again(path());
    EXPECT_EQ(again.integer(QStringLiteral("counter")), 999);
    EXPECT_EQ(again.string(QStringLiteral("late")), QStringLiteral("v"));
}

// Writers on other threads while the main loop flushes: every value
// reaches the file, none is lost between a change and a flush.
TEST_F(DefaultsTest, ChangesFromManyThreadsAllReachTheFile) {
    constexpr int kThreads = 4, kEach = 500;
    Defaults d(path());
    std::atomic<int> running{kThreads};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&d, &running, t] {
            for (int i = 0; i < kEach; ++i)
                d.setInteger(QStringLiteral("t%1.%2").arg(t).arg(i % 50), i);
            --running;
        });
    while (running > 0)
        time().runPending();
    for (auto& th : threads)
        th.join();
    time().runPending();
    Defaults reread(path());
    EXPECT_EQ(reread.snapshot().size(), kThreads * 50);
    EXPECT_EQ(reread.snapshot(), d.snapshot());
    EXPECT_EQ(reread.integer(QStringLiteral("t3.49")), kEach - 1);
}

TEST_F(DefaultsTest, DamagedFileIsKeptAsideAndStoreStartsEmpty) {
    const QList<QByteArray> damaged = {
        QByteArray("{\"uiLanguage\": \"fr\""), // truncated
        QByteArray("\x00\x01\x02\xff\xfe", 5), // binary junk
        QByteArray("[1, 2, 3]"),               // not an object
    };
    for (const QByteArray& bytes : damaged) {
        writeFile(bytes);
        Defaults d(path());
        EXPECT_TRUE(d.snapshot().isEmpty());
        ASSERT_FALSE(d.setAsidePath().isEmpty());
        QFile aside(d.setAsidePath());
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.readAll(), bytes);
        aside.remove();
    }
}

// A file this user cannot read (left behind by a run under another
// account) is moved aside too, not replaced by the next write.
TEST_F(DefaultsTest, UnreadableFileIsKeptAsideNotOverwritten) {
    const QByteArray original(R"({"uiLanguage": "fr"})");
    writeFile(original);
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::Permissions()));
    if (QFile probe(path()); probe.open(QIODevice::ReadOnly)) GTEST_SKIP() << "this user reads any file";

    Defaults d(path());
    ASSERT_FALSE(d.setAsidePath().isEmpty());
    d.setBool(QStringLiteral("x"), true);
    EXPECT_TRUE(d.flush());
    ASSERT_TRUE(QFile::setPermissions(d.setAsidePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    QFile aside(d.setAsidePath());
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), original);
}

// What else a user may find at the settings path: a named pipe (a shell
// redirect gone wrong, a process substitution), a folder, a link to a pipe,
// a socket. None holds settings, and a pipe with no writer must not hold
// the start: each is set aside as a damaged file is, the user is told, and
// the store starts empty and saves a regular file in its place.
TEST_F(DefaultsTest, WhatIsNotARegularFileIsSetAsideWithoutWaiting) {
    const struct {
        const char* what;
        std::function<bool(const QString&)> make;
        mode_t kind;
    } cases[] = {
        {"named pipe", [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         S_IFIFO},
        {"folder", [](const QString& p) { return QDir().mkdir(p); }, S_IFDIR},
        {"link to a named pipe",
         [this](const QString& p) {
             const QString pipe = dir.file(QStringLiteral("elsewhere.fifo"));
             return ::mkfifo(QFile::encodeName(pipe).constData(), 0600) == 0 && QFile::link(pipe, p);
         },
         S_IFLNK},
        {"socket",
         [](const QString& p) {
             const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const QByteArray native = QFile::encodeName(p);
             if (s < 0 || native.size() >= qsizetype(sizeof address.sun_path)) return false;
             std::memcpy(address.sun_path, native.constData(), std::size_t(native.size()));
             const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
             ::close(s);
             return bound;
         },
         S_IFSOCK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        const QString settings = home.file(QStringLiteral("settings.json"));
        ASSERT_TRUE(c.make(settings));

        // Made on a thread of its own, so that a store that waits on the
        // pipe fails here instead of hanging the suite.
        auto made = std::async(std::launch::async, [settings] { return std::make_unique<Defaults>(settings); });
        if (made.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            QFile writer(settings); // lets the waiting open go
            (void)writer.open(QIODevice::WriteOnly);
            made.wait();
            FAIL() << "loading waited on what is at the settings path";
        }
        std::unique_ptr<Defaults> d = made.get();
        QList<Defaults::Trouble> told;
        d->onTrouble([&told](Defaults::Trouble t) { told.append(t); });
        time().runPending();
        EXPECT_EQ(told, QList<Defaults::Trouble>{Defaults::Trouble::reset});
        EXPECT_TRUE(d->snapshot().isEmpty());
        ASSERT_FALSE(d->setAsidePath().isEmpty());
        struct stat aside {};
        ASSERT_EQ(::lstat(QFile::encodeName(d->setAsidePath()).constData(), &aside), 0);
        EXPECT_EQ(aside.st_mode & S_IFMT, c.kind);

        d->setString(QStringLiteral("uiLanguage"), QStringLiteral("de"));
        ASSERT_TRUE(d->flush());
        EXPECT_TRUE(QFileInfo(settings).isFile());
        EXPECT_EQ(Defaults(settings).string(QStringLiteral("uiLanguage")), QStringLiteral("de"));
    }
}

TEST_F(DefaultsTest, WrongTypesInsideAValidFileFallBackPerKey) {
    writeFile(R"({"uiLanguage": 7, "launchAtLogin": "yes", "name": "kept"})");
    Defaults d(path());
    EXPECT_TRUE(d.setAsidePath().isEmpty());
    EXPECT_EQ(d.string(QStringLiteral("uiLanguage")).value_or(QStringLiteral("system")), QStringLiteral("system"));
    EXPECT_EQ(d.boolValue(QStringLiteral("launchAtLogin")).value_or(false), false);
    EXPECT_EQ(d.string(QStringLiteral("name")), QStringLiteral("kept"));
}

// Writes made off the main thread: each takes the latest content, they land
// in order and are told in order, the main loop's own flush behind one goes
// to the writer too, and neither flush() nor the store's end lose a change
// a queued write has not reached yet.
TEST_F(DefaultsTest, BackgroundWritesLandInOrderAndNothingIsLostAtTheEnd) {
    // Large enough that a write is still under way when the next change comes.
    const QString filler(200'000, QLatin1Char('x'));
    QList<std::pair<int, bool>> told;
    {
        Defaults d(path());
        d.setString(QStringLiteral("filler"), filler);
        for (int i = 0; i < 20; ++i) {
            d.setInteger(QStringLiteral("counter"), i);
            d.flushInBackground([&told, i](bool written) { told.append({i, written}); });
        }
        time().runPending(); // the main loop's flush of the burst
        d.waitForWrites();
        time().runPending();
        ASSERT_EQ(told.size(), 20);
        for (int i = 0; i < 20; ++i)
            EXPECT_EQ(told[i], std::make_pair(i, true));
        EXPECT_LE(d.writeCount(), 20);
        EXPECT_EQ(Defaults(path()).integer(QStringLiteral("counter")), 19);

        // flush() waits for the write under way and writes what it missed.
        d.setInteger(QStringLiteral("counter"), 100);
        d.flushInBackground();
        d.setInteger(QStringLiteral("counter"), 101);
        EXPECT_TRUE(d.flush());
        EXPECT_EQ(Defaults(path()).integer(QStringLiteral("counter")), 101);

        // Writes still queued when the store ends: the last content lands.
        for (int i = 0; i < 5; ++i) {
            d.setInteger(QStringLiteral("counter"), 200 + i);
            d.flushInBackground([&told](bool written) { told.append({-1, written}); });
        }
    }
    time().runPending();
    EXPECT_EQ(told.size(), 20) << "nothing is told by a store that is gone";
    Defaults again(path());
    EXPECT_EQ(again.integer(QStringLiteral("counter")), 204);
    EXPECT_EQ(again.string(QStringLiteral("filler")), filler);
}

// A background write that fails (the settings folder became a file) says
// so to the caller and through the store's trouble, and keeps the change for
// the next write.
TEST_F(DefaultsTest, AFailedBackgroundWriteIsToldAndKept) {
    Defaults d(dir.file(QStringLiteral("folder/settings.json")));
    QFile blocker(dir.file(QStringLiteral("folder")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    LogRecorder log;
    QList<Defaults::Trouble> troubles;
    d.onTrouble([&](Defaults::Trouble t) { troubles.append(t); });
    QList<bool> told;
    d.setBool(QStringLiteral("x"), true);
    d.flushInBackground([&](bool written) { told.append(written); });
    d.waitForWrites();
    time().runPending();
    EXPECT_EQ(told, QList<bool>{false});
    EXPECT_EQ(troubles, QList<Defaults::Trouble>{Defaults::Trouble::cannotSave});
    EXPECT_EQ(log.count("settings_write_error"), 1);
    EXPECT_EQ(d.boolValue(QStringLiteral("x")), true);

    ASSERT_TRUE(QFile::remove(dir.file(QStringLiteral("folder"))));
    d.flushInBackground([&](bool written) { told.append(written); });
    d.waitForWrites();
    time().runPending();
    EXPECT_EQ(told, (QList<bool>{false, true}));
    EXPECT_EQ(Defaults(dir.file(QStringLiteral("folder/settings.json"))).boolValue(QStringLiteral("x")), true);
}

TEST_F(DefaultsTest, UnwritableLocationKeepsValuesInMemory) {
    Defaults d(QStringLiteral("/proc/zephlet-no-such/settings.json"));
    d.setBool(QStringLiteral("x"), true);
    EXPECT_FALSE(d.flush());
    EXPECT_EQ(d.boolValue(QStringLiteral("x")), true);
}

} // namespace

// A write cut short by a kill leaves its temporary file (settings, the
// glossary among them): the next load removes those of gone processes and
// leaves a live writer's alone; a file others could read is closed to them.
TEST_F(DefaultsTest, LeftoversOfKilledWritesAreSweptAndTheFileIsClosedToOthers) {
    writeFile(R"({"uiLanguage": "fr"})");
    ASSERT_TRUE(QFile::setPermissions(path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                  QFileDevice::ReadGroup | QFileDevice::ReadOther));
    const QString gone = path() + QStringLiteral(".tmp-999999999-abc");
    const QString live = path() + QStringLiteral(".tmp-") + QString::number(QCoreApplication::applicationPid()) +
                         QStringLiteral("-def");
    const QString other = dir.file(QStringLiteral("other.json.tmp-999999999-x"));
    for (const QString& name : {gone, live, other}) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("{\"userGlossary\": []}");
    }
    Defaults d(path());
    EXPECT_EQ(d.string(QStringLiteral("uiLanguage")), QStringLiteral("fr"));
    EXPECT_FALSE(QFile::exists(gone));
    EXPECT_TRUE(QFile::exists(live));
    EXPECT_TRUE(QFile::exists(other));
    EXPECT_EQ(QFile::permissions(path()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther), QFileDevice::Permissions());
}
