/*
 * Models running copies of the program as time spans on the virtual clock. Nothing is removed when
 * a copy quits: queries compare its span with the current time, so advancing the clock is enough
 * to make copies appear and go.
 */
#include "Platform/Sim/SimProcessTable.h"

#include <algorithm>
#include <utility>

#include "Platform/Sim/VirtualTime.h"

namespace Platform::Sim {

SimProcessTable::SimProcessTable(VirtualTime& time) : m_time(time) {}

double SimProcessTable::now() const { return m_time.monotonic(); }

QList<qint32> SimProcessTable::runningCopies() const {
    const double t = now();
    QList<qint32> out{m_currentPid};
    for (auto it = m_copies.constBegin(); it != m_copies.constEnd(); ++it) {
        // The start counts and the end does not: a copy added at 10 with a delay of 0.3 is listed
        // from 10.3, and one gone at 12 is no longer listed at 12.
        if (it.key() != m_currentPid && it->appearsAt <= t && t < it->goneAt) out.append(it.key());
    }
    std::sort(out.begin(), out.end());
    return out;
}

bool SimProcessTable::requestTerminate(qint32 pid) {
    if (pid == m_currentPid || !isRunningCopy(pid)) return false;
    m_terminateRequests.append(pid);
    Copy& copy = m_copies[pid];
    // A repeated request never postpones the exit: asked at 10 and again at 10.2 with a delay of
    // 0.5, the copy still goes at 10.5.
    if (copy.quitDelay >= 0) copy.goneAt = std::min(copy.goneAt, now() + copy.quitDelay);
    return true;
}

std::optional<QString> SimProcessTable::environmentValue(const QString& name) const {
    auto it = m_environment.constFind(name);
    if (it == m_environment.constEnd()) return std::nullopt;
    return *it;
}

void SimProcessTable::startNewCopy(const QStringList& dropEnvironment,
                                   std::function<void(std::optional<QString>)> completion) {
    m_startRequests.append(dropEnvironment);
    // A set failure is used up by this one call, and no copy is added for it.
    std::optional<QString> failure = std::exchange(m_startFailure, std::nullopt);
    if (!failure) m_started.append(addCopy(0, m_startDelay));
    // Posted, so the caller never sees its completion run inside this call.
    m_time.post([completion = std::move(completion), failure] {
        if (completion) completion(failure);
    });
}

InstanceLock SimProcessTable::takeInstanceLock() {
    if (m_lockUnavailable) return InstanceLock::unavailable;
    if (!m_lockHolder) {
        // Copies that ran before this one took the lock when they started.
        for (qint32 pid : runningCopies())
            if (pid != m_currentPid) {
                // The list is sorted, so this is the lowest pid. It stays the recorded holder on
                // later calls until it is gone.
                m_lockHolder = pid;
                break;
            }
    }
    // Pid 0 stands for nobody. A holder that has quit or has not yet appeared does not block this
    // copy from taking the lock.
    if (m_lockHolder && *m_lockHolder != 0 && *m_lockHolder != m_currentPid && isAlive(*m_lockHolder) &&
        isRunningCopy(*m_lockHolder))
        return InstanceLock::heldByOther;
    m_lockHolder = m_currentPid;
    return InstanceLock::held;
}

qint32 SimProcessTable::addCopy(qint32 pid, double appearsIn) {
    if (pid == 0) {
        // Entries of copies that quit stay in the table, so their pids are not handed out again.
        while (m_copies.contains(m_nextPid) || m_nextPid == m_currentPid)
            ++m_nextPid;
        pid = m_nextPid++;
    }
    Copy copy;
    copy.appearsAt = now() + std::max(0.0, appearsIn);
    // Adding a known pid starts it afresh, with no exit time and the default quit delay.
    m_copies.insert(pid, copy);
    return pid;
}

void SimProcessTable::exitCopy(qint32 pid, double seconds) {
    auto it = m_copies.find(pid);
    if (it != m_copies.end()) it->goneAt = now() + std::max(0.0, seconds);
}

bool SimProcessTable::isAlive(qint32 pid) const {
    // Unlike runningCopies(), this also counts a copy whose start still lies ahead.
    if (pid == m_currentPid) return true;
    auto it = m_copies.constFind(pid);
    return it != m_copies.constEnd() && now() < it->goneAt;
}

void SimProcessTable::setQuitDelay(qint32 pid, double seconds) {
    auto it = m_copies.find(pid);
    if (it != m_copies.end()) it->quitDelay = seconds;
}

void SimProcessTable::setEnvironment(const QString& name, std::optional<QString> value) {
    if (value)
        m_environment.insert(name, *value);
    else
        m_environment.remove(name);
}

} // namespace Platform::Sim
