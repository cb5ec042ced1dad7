#pragma once

#include "Platform/Platform.h"
#include "Platform/Sim/SimNetworkPath.h"
#include "Platform/Sim/VirtualTime.h"

namespace Platform::Sim {

// The simulated desktop: every service lives in memory and tests drive it.
class SimServices : public Services {
public:
    Clock& clock() override { return m_time; }
    Scheduler& scheduler() override { return m_time; }
    NetworkPath& networkPath() override { return m_networkPath; }

    VirtualTime& time() { return m_time; }
    SimNetworkPath& simNetworkPath() { return m_networkPath; }

    // The simulated services currently installed, or null when the real
    // ones are.
    static SimServices* current();

private:
    VirtualTime m_time;
    SimNetworkPath m_networkPath;
};

} // namespace Platform::Sim
