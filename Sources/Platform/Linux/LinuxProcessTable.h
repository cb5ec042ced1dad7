#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <sys/types.h>

#include "Platform/ProcessTable.h"

namespace Platform::Linux {

// Copies of the program from /proc: living processes (not zombies) whose
// executable link names this program's executable, whose real user id is
// ours and that belong to this session. Another login of the same user (a
// second display, a remote desktop) runs copies of its own, which are
// neither counted nor ever signalled from here. A new copy is started detached; from inside a systemd service
// it is started in a scope of its own, so that stopping the service does
// not take the new copy with it.
class LinuxProcessTable final : public ProcessTable {
public:
    qint32 currentPid() const override;
    QList<qint32> runningCopies() const override;
    bool requestTerminate(qint32 pid) override;
    std::optional<QString> environmentValue(const QString& name) const override;
    void startNewCopy(const QStringList& dropEnvironment,
                      std::function<void(std::optional<QString>)> completion) override;
    // An advisory lock (flock) on a file in the user's runtime folder, one
    // per executable as copies are: "$XDG_RUNTIME_DIR/zephlet/instance-<digest
    // of the executable's path>.lock". It is not handed to child processes.
    InstanceLock takeInstanceLock() override;
    static QString instanceLockPath();

    // The living processes that run `executable` under the real user `uid`,
    // ascending.
    static QList<qint32> processesRunning(const QString& executable, uid_t uid);

    // The session a process belongs to, as the single-instance lock draws
    // it: the runtime folder the lock lives in, or, where neither process
    // has one, the display.
    struct Session {
        QString runtime; // absolute, or empty when the variable is unset or not a path
        QString display; // DISPLAY and WAYLAND_DISPLAY
        static Session of(const std::function<std::optional<QString>(const char* name)>& variable);
        bool sameAs(const Session& other) const;
    };
    static Session ownSession();
    // Nothing when the process's environment cannot be read (it has gone).
    static std::optional<Session> sessionOf(qint32 pid);
    // processesRunning(), only those of this process's session.
    static QList<qint32> copiesInThisSession(const QString& executable, uid_t uid);
    // The executable of a process (an executable replaced on disk still
    // counts as itself), or empty when it cannot be read.
    static QString executableOf(qint32 pid);
    static QString ownExecutable();
    // A variable of another process's environment (same user only).
    static std::optional<QString> environmentOf(qint32 pid, const QString& name);
    // Whether this process runs inside a systemd service.
    static bool insideServiceUnit();

private:
    int m_lockFd = -1;
};

} // namespace Platform::Linux
