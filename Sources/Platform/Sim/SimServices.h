#pragma once

#include "Platform/Platform.h"
#include "Platform/Sim/SimTranslation.h"
#include "Platform/Sim/VirtualTime.h"

namespace Platform::Sim {

// The simulated desktop: every service lives in memory and tests drive it.
class SimServices : public Services {
public:
    Clock& clock() override { return m_time; }
    Scheduler& scheduler() override { return m_time; }
    SimTranslation& translation() override { return m_translation; }

    VirtualTime& time() { return m_time; }

    // The simulated services currently installed, or null when the real
    // ones are.
    static SimServices* current();

private:
    VirtualTime m_time;
    SimTranslation m_translation;
};

} // namespace Platform::Sim
