#pragma once

#include "Platform/Linux/QtNetworkPath.h"
#include "Platform/Linux/QtTime.h"
#include "Platform/Platform.h"

namespace Platform::Linux {

// The real services of a Linux desktop (Qt, files, processes, X11).
class LinuxServices : public Services {
public:
    Clock& clock() override { return m_clock; }
    Scheduler& scheduler() override { return m_scheduler; }
    NetworkPath& networkPath() override { return m_networkPath; }

private:
    SystemClock m_clock;
    QtScheduler m_scheduler;
    QtNetworkPath m_networkPath;
};

} // namespace Platform::Linux
