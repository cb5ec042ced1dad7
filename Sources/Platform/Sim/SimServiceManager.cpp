/*
 * Plays an agent's service manager in memory: outcomes are set beforehand, and a successful start
 * adds a process to the shared process table. A request that changes something first logs itself,
 * then checks its preset outcome and only then changes state, so a failing one is recorded but
 * leaves the rest as it was. Registering and kickstarting share one start helper.
 */
#include "Platform/Sim/SimServiceManager.h"

#include "Platform/Sim/SimProcessTable.h"

namespace Platform::Sim {

SimServiceManager::SimServiceManager(SimProcessTable& processes) : m_processes(processes) {}

ServiceStatus SimServiceManager::agentStatus(const QString&) const {
    return m_registered ? ServiceStatus::enabled : ServiceStatus::notRegistered;
}

std::optional<ServiceError> SimServiceManager::registerAgent(const QString& label) {
    m_calls.append(QStringLiteral("register ") + label);
    if (m_registerFailure) return m_registerFailure;
    m_registered = true;
    startAgentCopy();
    return std::nullopt;
}

std::optional<ServiceError> SimServiceManager::unregisterAgent(const QString& label) {
    m_calls.append(QStringLiteral("unregister ") + label);
    if (m_unregisterFailure) return m_unregisterFailure;
    m_registered = false;
    // The agent itself may be the one unregistering, so the current process is not asked to end. A
    // pid of 0 means no copy was started.
    if (m_agentCopy != 0 && m_agentCopy != m_processes.currentPid()) m_processes.requestTerminate(m_agentCopy);
    return std::nullopt;
}

std::optional<int> SimServiceManager::kickstartAgent(const QString& label) {
    m_calls.append(QStringLiteral("kickstart ") + label);
    // An empty status does not equal 0, so it starts no copy, just like a non-zero one.
    if (m_kickstartStatus == 0) startAgentCopy();
    return m_kickstartStatus;
}

std::optional<ServiceError> SimServiceManager::unregisterLoginItem() {
    m_calls.append(QStringLiteral("unregisterLoginItem"));
    if (m_loginItemFailure) return m_loginItemFailure;
    m_loginItem = ServiceStatus::notRegistered;
    return std::nullopt;
}

void SimServiceManager::startAgentCopy() {
    if (m_agentStartDelay < 0) return;
    if (m_agentCopy != 0 && m_processes.isAlive(m_agentCopy)) return;
    m_agentCopy = m_processes.addCopy(0, m_agentStartDelay);
}

} // namespace Platform::Sim
