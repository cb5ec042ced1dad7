#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace Platform {

// The single-instance lock: which copy holds it, as the caller sees it.
// `unavailable`: no lock could be made (no usable runtime folder).
enum class InstanceLock { held, heldByOther, unavailable };

// The running copies of this program and the starting of a new one.
//
// A copy is a living process (not one that has already exited) that runs
// this program's executable under this process's user. Process names never
// count: another program may share the name, and a copy may be renamed.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;

    virtual qint32 currentPid() const = 0;
    // The process ids of the running copies, this one included, ascending.
    virtual QList<qint32> runningCopies() const = 0;
    // Asks a copy to quit, as a quit command would (SIGTERM), never a forced
    // kill. False when `pid` is not a running copy or the request failed.
    virtual bool requestTerminate(qint32 pid) = 0;
    // A variable of this process's environment, or nothing when unset.
    virtual std::optional<QString> environmentValue(const QString& name) const = 0;
    // Starts a new, independent copy of this program's executable with no
    // arguments and without the variables named in `dropEnvironment`; it
    // must outlive this process and whatever service started this one.
    // `completion` runs on the main thread with nothing on success or a
    // description of the failure.
    virtual void startNewCopy(const QStringList& dropEnvironment,
                              std::function<void(std::optional<QString> error)> completion) = 0;

    // Tries to take the single-instance lock without waiting. Once taken it
    // stays with this process until the process ends, however it ends; the
    // system then frees it. Copies that start at the same instant all see
    // each other in the process list, but only one of them gets the lock.
    virtual InstanceLock takeInstanceLock() = 0;

    bool isRunningCopy(qint32 pid) const { return runningCopies().contains(pid); }
};

} // namespace Platform
