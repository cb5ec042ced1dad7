#pragma once

#include <memory>

#include "Platform/Clock.h"
#include "Platform/NetworkPath.h"
#include "Platform/Scheduler.h"

namespace Platform {

// The set of platform services the program runs on. The program reaches
// every service through Services::shared(); which implementation stands
// behind it (the real Linux one or the simulated desktop) is chosen once,
// in Select.cpp, or installed by a test.
class Services {
public:
    virtual ~Services() = default;

    virtual Clock& clock() = 0;
    virtual Scheduler& scheduler() = 0;
    virtual NetworkPath& networkPath() = 0;

    static Services& shared();
    // Replaces the current services; returns the previous ones.
    static std::unique_ptr<Services> install(std::unique_ptr<Services> services);
};

// Picks the implementation: ZL_PLATFORM=sim selects the simulated desktop,
// anything else the real one.
std::unique_ptr<Services> makeDefaultServices();

inline Clock& clock() { return Services::shared().clock(); }
inline Scheduler& scheduler() { return Services::shared().scheduler(); }
inline NetworkPath& networkPath() { return Services::shared().networkPath(); }

} // namespace Platform
