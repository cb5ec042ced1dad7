#include "Platform/FileWrite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

FileWriteFailure failure(const char* step, int error) { return FileWriteFailure{QString::fromLatin1(step), error}; }

// Writes all of `bytes`, resuming after partial writes and interruptions.
bool writeAll(int fd, const QByteArray& bytes, int* error) {
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR) continue;
            *error = errno;
            return false;
        }
        if (n == 0) { // no progress: treat as a full device rather than spin
            *error = ENOSPC;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

QByteArray temporaryName(const QByteArray& target) {
    static thread_local std::mt19937_64 random{std::random_device{}()};
    return target + ".tmp-" + QByteArray::number(qint64(::getpid())) + '-' +
           QByteArray::number(quint64(random()), 36);
}

} // namespace

QString FileWriteFailure::message() const {
    return QStringLiteral("%1: %2").arg(step, QString::fromLocal8Bit(std::strerror(code)));
}

std::optional<FileWriteFailure> replaceFile(const QString& path, const QByteArray& bytes, mode_t mode) {
    // A settings file kept under version control is often a link into the
    // user's own folder: its target is what gets replaced.
    QString real = QFileInfo(path).absoluteFilePath();
    for (int depth = 0; depth < 8 && QFileInfo(real).isSymLink(); ++depth)
        real = QFileInfo(real).symLinkTarget();
    const QString folder = QFileInfo(real).absolutePath();
    errno = 0;
    if (!QDir().mkpath(folder)) return failure("folder", errno ? errno : EACCES);
    const QByteArray target = QFile::encodeName(real);

    struct stat existing {};
    if (::stat(target.constData(), &existing) == 0) mode = existing.st_mode & 07777;

    QByteArray temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = temporaryName(target);
        fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST) return failure("create", errno);
    }
    if (fd < 0) return failure("create", EEXIST);
    // The umask may have narrowed the mode given to open().
    (void)::fchmod(fd, mode);

    int error = 0;
    const char* step = "write";
    bool ok = writeAll(fd, bytes, &error);
    if (ok && ::fsync(fd) != 0) {
        // A file system that cannot sync (EINVAL) has nothing left to report.
        if (errno != EINVAL && errno != EROFS) {
            error = errno;
            step = "flush";
            ok = false;
        }
    }
    if (::close(fd) != 0 && ok) {
        error = errno;
        step = "close";
        ok = false;
    }
    if (ok && ::rename(temporary.constData(), target.constData()) != 0) {
        error = errno;
        step = "rename";
        ok = false;
    }
    if (!ok) {
        ::unlink(temporary.constData());
        return failure(step, error);
    }
    // Makes the rename itself last; a failure here loses nothing written.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

} // namespace Platform
