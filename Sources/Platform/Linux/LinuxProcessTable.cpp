#include "Platform/Linux/LinuxProcessTable.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <algorithm>
#include <climits>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Platform.h"

namespace Platform::Linux {

namespace {

QString readLink(const QByteArray& path) {
    char buffer[PATH_MAX + 32];
    const ssize_t n = ::readlink(path.constData(), buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    return QString::fromLocal8Bit(buffer, n);
}

struct StatusFields {
    bool alive = false;
    bool hasUid = false;
    uid_t uid = 0;
};

// Real user id and whether the process still runs (zombies and dead
// processes do not).
StatusFields readStatus(qint32 pid) {
    StatusFields out;
    QFile file(QStringLiteral("/proc/%1/status").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return out;
    bool stateSeen = false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (line.startsWith("State:")) {
            const QByteArray state = line.mid(6).trimmed();
            out.alive = !state.isEmpty() && state[0] != 'Z' && state[0] != 'X' && state[0] != 'x';
            stateSeen = true;
        } else if (line.startsWith("Uid:")) {
            const QList<QByteArray> fields = line.mid(4).simplified().split(' ');
            bool ok = false;
            const qulonglong uid = fields.value(0).toULongLong(&ok);
            out.hasUid = ok;
            out.uid = static_cast<uid_t>(uid);
        }
    }
    if (!stateSeen) out.alive = false;
    return out;
}

} // namespace

qint32 LinuxProcessTable::currentPid() const { return static_cast<qint32>(::getpid()); }

QString LinuxProcessTable::executableOf(qint32 pid) {
    QString target = readLink(QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit());
    const QString deleted = QStringLiteral(" (deleted)");
    if (target.endsWith(deleted)) target.chop(deleted.size());
    return target;
}

QString LinuxProcessTable::ownExecutable() {
    static const QString path = executableOf(static_cast<qint32>(::getpid()));
    return path;
}

QList<qint32> LinuxProcessTable::processesRunning(const QString& executable, uid_t uid) {
    QList<qint32> out;
    if (executable.isEmpty()) return out;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& entry : entries) {
        bool ok = false;
        const qint32 pid = entry.toInt(&ok);
        if (!ok || pid <= 0) continue;
        const StatusFields status = readStatus(pid);
        if (!status.alive || !status.hasUid || status.uid != uid) continue;
        if (executableOf(pid) != executable) continue;
        out.append(pid);
    }
    std::sort(out.begin(), out.end());
    return out;
}

LinuxProcessTable::Session LinuxProcessTable::Session::of(const std::function<std::optional<QString>(const char*)>& variable) {
    Session session;
    const QString runtime = variable("XDG_RUNTIME_DIR").value_or(QString());
    if (QDir::isAbsolutePath(runtime)) session.runtime = QDir::cleanPath(runtime);
    session.display = variable("DISPLAY").value_or(QString()) + QLatin1Char('|') +
                      variable("WAYLAND_DISPLAY").value_or(QString());
    return session;
}

bool LinuxProcessTable::Session::sameAs(const Session& other) const {
    if (!runtime.isEmpty() || !other.runtime.isEmpty()) return runtime == other.runtime;
    return display == other.display;
}

LinuxProcessTable::Session LinuxProcessTable::ownSession() {
    return Session::of([](const char* name) -> std::optional<QString> {
        if (!qEnvironmentVariableIsSet(name)) return std::nullopt;
        return qEnvironmentVariable(name);
    });
}

std::optional<LinuxProcessTable::Session> LinuxProcessTable::sessionOf(qint32 pid) {
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QList<QByteArray> entries = file.readAll().split('\0');
    return Session::of([&entries](const char* name) -> std::optional<QString> {
        const QByteArray prefix = QByteArray(name) + '=';
        for (const QByteArray& entry : entries)
            if (entry.startsWith(prefix)) return QString::fromLocal8Bit(entry.mid(prefix.size()));
        return std::nullopt;
    });
}

QList<qint32> LinuxProcessTable::copiesInThisSession(const QString& executable, uid_t uid) {
    const Session own = ownSession();
    QList<qint32> out;
    for (qint32 pid : processesRunning(executable, uid)) {
        const std::optional<Session> session = sessionOf(pid);
        if (session && session->sameAs(own)) out.append(pid);
    }
    return out;
}

QList<qint32> LinuxProcessTable::runningCopies() const {
    QList<qint32> copies = copiesInThisSession(ownExecutable(), ::getuid());
    const qint32 me = currentPid();
    if (!copies.contains(me)) {
        copies.append(me);
        std::sort(copies.begin(), copies.end());
    }
    return copies;
}

bool LinuxProcessTable::requestTerminate(qint32 pid) {
    // Checked again right before the signal, so a reused pid is never hit.
    if (pid == currentPid() || !isRunningCopy(pid)) return false;
    return ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
}

std::optional<QString> LinuxProcessTable::environmentValue(const QString& name) const {
    const QByteArray key = name.toLocal8Bit();
    if (!qEnvironmentVariableIsSet(key.constData())) return std::nullopt;
    return qEnvironmentVariable(key.constData());
}

std::optional<QString> LinuxProcessTable::environmentOf(qint32 pid, const QString& name) {
    QFile file(QStringLiteral("/proc/%1/environ").arg(pid));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray prefix = name.toLocal8Bit() + '=';
    for (const QByteArray& entry : file.readAll().split('\0')) {
        if (entry.startsWith(prefix)) return QString::fromLocal8Bit(entry.mid(prefix.size()));
    }
    return std::nullopt;
}

bool LinuxProcessTable::insideServiceUnit() {
    if (qEnvironmentVariableIsSet("INVOCATION_ID")) return true;
    QFile file(QStringLiteral("/proc/self/cgroup"));
    if (!file.open(QIODevice::ReadOnly)) return false;
    for (const QByteArray& line : file.readAll().split('\n')) {
        const QByteArray path = line.mid(line.lastIndexOf(':') + 1).trimmed();
        const QByteArray last = path.mid(path.lastIndexOf('/') + 1);
        if (last.endsWith(".service") && !last.startsWith("user@")) return true;
    }
    return false;
}

void LinuxProcessTable::startNewCopy(const QStringList& dropEnvironment,
                                     std::function<void(std::optional<QString>)> completion) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString& name : dropEnvironment)
        environment.remove(name);
    QString program = ownExecutable();
    QStringList arguments;
    if (insideServiceUnit()) {
        // Stopping the service ends every process in it; a scope of its own
        // keeps the new copy out of that.
        const QString run = QStandardPaths::findExecutable(QStringLiteral("systemd-run"));
        if (!run.isEmpty()) {
            arguments = {QStringLiteral("--user"), QStringLiteral("--scope"), QStringLiteral("--quiet"),
                         QStringLiteral("--"), program};
            program = run;
        }
        environment.remove(QStringLiteral("INVOCATION_ID"));
        environment.remove(QStringLiteral("JOURNAL_STREAM"));
    }
    std::optional<QString> error;
    if (program.isEmpty()) {
        error = QStringLiteral("the program's executable is unknown");
    } else {
        QProcess process;
        process.setProgram(program);
        process.setArguments(arguments);
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QDir::homePath());
        if (!process.startDetached()) error = process.errorString();
    }
    Platform::scheduler().post([completion = std::move(completion), error] {
        if (completion) completion(error);
    });
}

QString LinuxProcessTable::instanceLockPath() {
    QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!QDir::isAbsolutePath(runtime) || !QFileInfo(runtime).isDir())
        runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty()) return {};
    const QByteArray digest =
        QCryptographicHash::hash(ownExecutable().toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return runtime + QStringLiteral("/zephlet/instance-") + QString::fromLatin1(digest) + QStringLiteral(".lock");
}

InstanceLock LinuxProcessTable::takeInstanceLock() {
    if (m_lockFd >= 0) return InstanceLock::held;
    const QString path = instanceLockPath();
    if (path.isEmpty()) return InstanceLock::unavailable;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    if (::mkdir(folder.constData(), 0700) != 0 && errno != EEXIST) return InstanceLock::unavailable;
    // Kept open, never closed: the lock lasts as long as the process.
    // Close-on-exec, so that copies this one starts do not inherit it.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return InstanceLock::unavailable;
    int result = 0;
    do {
        result = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0) {
        m_lockFd = fd;
        return InstanceLock::held;
    }
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? InstanceLock::heldByOther : InstanceLock::unavailable;
}

} // namespace Platform::Linux
