#pragma once

#include "Platform/Platform.h"
#include "Platform/Sim/SimLanguageRecognition.h"
#include "Platform/Sim/VirtualTime.h"

namespace Platform::Sim {

// The simulated desktop: every service lives in memory and tests drive it.
class SimServices : public Services {
public:
    Clock& clock() override { return m_time; }
    Scheduler& scheduler() override { return m_time; }
    LanguageRecognition& languageRecognition() override { return m_languages; }

    VirtualTime& time() { return m_time; }
    SimLanguageRecognition& languages() { return m_languages; }

    // The simulated services currently installed, or null when the real
    // ones are.
    static SimServices* current();

private:
    VirtualTime m_time;
    SimLanguageRecognition m_languages;
};

} // namespace Platform::Sim
