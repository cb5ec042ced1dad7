#pragma once

#include "Platform/Linux/QtTime.h"
// Keep-alive agent, single instance and software update.
#include "Platform/Linux/LinuxProcessTable.h"
#include "Platform/Linux/LinuxServiceManager.h"
#include "Platform/Platform.h"

namespace Platform::Linux {

// The real services of a Linux desktop (Qt, files, processes, X11).
class LinuxServices : public Services {
public:
    Clock& clock() override { return m_clock; }
    Scheduler& scheduler() override { return m_scheduler; }

    // Keep-alive agent, single instance and software update. No software
    // update framework ships on this platform.
    ProcessTable& processTable() override { return m_processes; }
    ServiceManager& serviceManager() override { return m_services; }
    UpdateFramework* updateFramework() override { return nullptr; }

private:
    SystemClock m_clock;
    QtScheduler m_scheduler;
    // Keep-alive agent, single instance and software update.
    LinuxProcessTable m_processes;
    LinuxServiceManager m_services;
};

} // namespace Platform::Linux
