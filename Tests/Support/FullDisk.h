#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include "Platform/Sim/SimServices.h"

// A tiny file system of its own (tmpfs), for tests of what happens when the
// disk is full. Made in a private mount namespace, so only the calling
// process sees it; that needs a single-threaded process (a child scenario
// run before anything starts a thread) and either root or unprivileged user
// namespaces. usable() says whether it worked; tests skip otherwise.
class FullDisk {
public:
    // Mounts `bytes` of tmpfs at a fresh folder under the temporary folder.
    explicit FullDisk(qint64 bytes = 64 * 1024) {
        if (::geteuid() != 0) {
            const uid_t uid = ::geteuid();
            const gid_t gid = ::getegid();
            if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return;
            writeProc("/proc/self/setgroups", "deny");
            writeProc("/proc/self/uid_map", QByteArray::number(uid) + ' ' + QByteArray::number(uid) + " 1");
            writeProc("/proc/self/gid_map", QByteArray::number(gid) + ' ' + QByteArray::number(gid) + " 1");
        } else if (::unshare(CLONE_NEWNS) != 0) {
            return;
        }
        // Mounts made here stay out of the parent's namespace.
        if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
        m_path = QDir::tempPath() + QStringLiteral("/zl-fulldisk-%1").arg(::getpid());
        if (!QDir().mkpath(m_path)) return;
        const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0700";
        m_mounted = ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~FullDisk() {
        if (m_mounted) ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
        if (!m_path.isEmpty()) QDir().rmdir(m_path);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    bool usable() const { return m_mounted; }
    QString path() const { return m_path; }
    QString file(const QString& name) const { return m_path + QLatin1Char('/') + name; }

    // Fills every byte left with a filler file; returns whether the disk is
    // now full.
    bool fill() {
        QFile filler(file(QStringLiteral(".filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        // The last partial block.
        while (filler.write(block.left(1)) == 1) {
        }
        return true;
    }
    // Frees the space the filler took.
    void makeRoom() { QFile::remove(file(QStringLiteral(".filler"))); }

private:
    static void writeProc(const char* path, const QByteArray& text) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        (void)!::write(fd, text.constData(), size_t(text.size()));
        ::close(fd);
    }

    QString m_path;
    bool m_mounted = false;
};

// What a child scenario on a full disk reports: the exit code for "no disk
// could be made here", and a tally of failed checks (each named on stderr)
// that becomes its exit code.
namespace FullDiskScenario {
inline constexpr int kUnusable = 77;

// Installs the simulated desktop a scenario runs on, once its disk is
// mounted (the desktop starts no thread), and gives its virtual time.
inline Platform::Sim::VirtualTime& simulatedDesktop() {
    auto services = std::make_unique<Platform::Sim::SimServices>();
    Platform::Sim::VirtualTime& time = services->time();
    Platform::Services::install(std::move(services));
    return time;
}

struct Checks {
    int failures = 0;
    void operator()(bool ok, const char* what) {
        if (ok) return;
        std::fprintf(stderr, "failed: %s\n", what);
        ++failures;
    }
};
} // namespace FullDiskScenario

// Runs the named child scenario from a test body; the test is skipped where
// no private tmpfs can be mounted.
#define ZL_EXPECT_FULL_DISK_SCENARIO(name)                                                                    \
    do {                                                                                                    \
        QString output_;                                                                                    \
        const int status_ = ChildScenario::run(name, &output_);                                             \
        if (status_ == FullDiskScenario::kUnusable) GTEST_SKIP() << "no private tmpfs can be mounted here"; \
        EXPECT_EQ(status_, 0) << output_.toStdString();                                                     \
    } while (false)
