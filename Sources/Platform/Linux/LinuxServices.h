#pragma once

#include "Platform/Linux/ApertiumTranslation.h"
#include "Platform/Linux/QtTime.h"
#include "Platform/Platform.h"

namespace Platform::Linux {

// The real services of a Linux desktop (Qt, files, processes, X11).
class LinuxServices : public Services {
public:
    Clock& clock() override { return m_clock; }
    Scheduler& scheduler() override { return m_scheduler; }
    ApertiumTranslation& translation() override { return m_translation; }

private:
    SystemClock m_clock;
    QtScheduler m_scheduler;
    ApertiumTranslation m_translation;
};

} // namespace Platform::Linux
