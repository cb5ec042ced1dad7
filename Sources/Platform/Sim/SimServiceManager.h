#pragma once

#include <QStringList>

#include "Platform/ServiceManager.h"

namespace Platform::Sim {

class SimProcessTable;

// The service manager of the simulated desktop. Registering or kickstarting
// the agent makes an agent copy appear in the process table after the
// agent's start delay (unless the agent's copy is already running, or tests
// switched that off); failures and statuses are set by tests, and every
// call is recorded.
class SimServiceManager final : public ServiceManager {
public:
    explicit SimServiceManager(SimProcessTable& processes);

    ServiceStatus agentStatus(const QString& label) const override;
    std::optional<ServiceError> registerAgent(const QString& label) override;
    std::optional<ServiceError> unregisterAgent(const QString& label) override;
    std::optional<int> kickstartAgent(const QString& label) override;
    ServiceStatus loginItemStatus() const override { return m_loginItem; }
    std::optional<ServiceError> unregisterLoginItem() override;

    // --- Set up by tests.
    void setAgentRegistered(bool on) { m_registered = on; }
    void setLoginItemStatus(ServiceStatus status) { m_loginItem = status; }
    void setRegisterFailure(std::optional<ServiceError> e) { m_registerFailure = std::move(e); }
    void setUnregisterFailure(std::optional<ServiceError> e) { m_unregisterFailure = std::move(e); }
    void setLoginItemFailure(std::optional<ServiceError> e) { m_loginItemFailure = std::move(e); }
    // The kickstart's exit status; nothing: the request cannot be made.
    void setKickstartStatus(std::optional<int> status) { m_kickstartStatus = status; }
    // Seconds until the agent's copy runs after a start; negative: never.
    void setAgentStartDelay(double seconds) { m_agentStartDelay = seconds; }

    // --- Recorded for tests: "register <label>", "unregister <label>",
    // "kickstart <label>", "unregisterLoginItem".
    const QStringList& calls() const { return m_calls; }
    // Pid of the agent's copy last started, or 0.
    qint32 agentCopy() const { return m_agentCopy; }

private:
    void startAgentCopy();

    SimProcessTable& m_processes;
    bool m_registered = false;
    ServiceStatus m_loginItem = ServiceStatus::notRegistered;
    std::optional<ServiceError> m_registerFailure;
    std::optional<ServiceError> m_unregisterFailure;
    std::optional<ServiceError> m_loginItemFailure;
    std::optional<int> m_kickstartStatus = 0;
    double m_agentStartDelay = 0.5;
    qint32 m_agentCopy = 0;
    QStringList m_calls;
};

} // namespace Platform::Sim
