/*
 * Keeps the last reported network state and passes it to one callback, at start if a state is
 * already known and again on each report, even an unchanged one.
 */
#include "Platform/Sim/SimNetworkPath.h"

namespace Platform::Sim {

void SimNetworkPath::start(std::function<void(bool satisfied)> update) {
    std::optional<bool> known;
    {
        std::lock_guard lock(m_mutex);
        m_update = std::move(update);
        known = m_satisfied;
    }
    if (known) m_update(*known);
}

void SimNetworkPath::setSatisfied(bool satisfied) {
    std::function<void(bool)> update;
    {
        std::lock_guard lock(m_mutex);
        m_satisfied = satisfied;
        // Copied so that it runs unlocked and may call back into this object.
        update = m_update;
    }
    if (update) update(satisfied);
}

bool SimNetworkPath::started() const {
    std::lock_guard lock(m_mutex);
    return static_cast<bool>(m_update);
}

} // namespace Platform::Sim
