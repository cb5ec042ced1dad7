#pragma once

#include <QHash>
#include <QList>
#include <QStringList>

#include <limits>

#include "Platform/ProcessTable.h"

namespace Platform::Sim {

class VirtualTime;

// The copies of the program on the simulated desktop. Copies come and go
// at virtual times; a terminate request makes a copy quit after its quit
// delay (unless it ignores requests). Starting a new copy adds one that
// appears after the start delay.
class SimProcessTable final : public ProcessTable {
public:
    explicit SimProcessTable(VirtualTime& time);

    qint32 currentPid() const override { return m_currentPid; }
    QList<qint32> runningCopies() const override;
    bool requestTerminate(qint32 pid) override;
    std::optional<QString> environmentValue(const QString& name) const override;
    void startNewCopy(const QStringList& dropEnvironment,
                      std::function<void(std::optional<QString>)> completion) override;
    // Held by this copy once taken. Until a test says otherwise, a copy
    // that was running before this one took it holds it (the oldest such
    // copy), and this copy gets it when none was.
    InstanceLock takeInstanceLock() override;

    // --- Set up by tests.
    void setCurrentPid(qint32 pid) { m_currentPid = pid; }
    // Another copy, running from `appearsIn` seconds from now on. Returns
    // its pid (a fresh one when `pid` is 0).
    qint32 addCopy(qint32 pid = 0, double appearsIn = 0);
    // The copy exits `seconds` from now.
    void exitCopy(qint32 pid, double seconds = 0);
    // The copy is running or about to (started, not yet gone).
    bool isAlive(qint32 pid) const;
    // How long a copy takes to quit after a terminate request; a negative
    // delay makes it ignore requests.
    void setQuitDelay(qint32 pid, double seconds);
    void setEnvironment(const QString& name, std::optional<QString> value);
    // The next startNewCopy fails with this text (none: it succeeds).
    void setStartFailure(std::optional<QString> error) { m_startFailure = std::move(error); }
    void setStartDelay(double seconds) { m_startDelay = seconds; }
    // The copy that holds the single-instance lock (0: nobody); a holder
    // that is gone frees it.
    void setInstanceLockHolder(qint32 pid) { m_lockHolder = pid; }
    void setInstanceLockUnavailable(bool unavailable) { m_lockUnavailable = unavailable; }
    // Back to the default rule (a new process of this copy).
    void resetInstanceLock() { m_lockHolder.reset(); }
    std::optional<qint32> instanceLockHolder() const { return m_lockHolder; }

    // --- Recorded for tests.
    const QList<qint32>& terminateRequests() const { return m_terminateRequests; }
    // The environment names dropped by each startNewCopy call.
    const QList<QStringList>& startRequests() const { return m_startRequests; }
    // Pids of the copies started by startNewCopy.
    const QList<qint32>& startedCopies() const { return m_started; }

private:
    struct Copy {
        double appearsAt = 0;
        double goneAt = std::numeric_limits<double>::infinity();
        double quitDelay = 0.5;
    };
    double now() const;

    VirtualTime& m_time;
    qint32 m_currentPid = 4242;
    qint32 m_nextPid = 5000;
    QHash<qint32, Copy> m_copies;
    QHash<QString, QString> m_environment;
    std::optional<QString> m_startFailure;
    double m_startDelay = 0.3;
    std::optional<qint32> m_lockHolder;
    bool m_lockUnavailable = false;
    QList<qint32> m_terminateRequests;
    QList<QStringList> m_startRequests;
    QList<qint32> m_started;
};

} // namespace Platform::Sim
