#include "Platform/Platform.h"

#include <mutex>

namespace Platform {

namespace {
std::mutex gMutex;
std::unique_ptr<Services> gServices;
} // namespace

Services& Services::shared() {
    std::lock_guard lock(gMutex);
    if (!gServices) gServices = makeDefaultServices();
    return *gServices;
}

std::unique_ptr<Services> Services::install(std::unique_ptr<Services> services) {
    std::lock_guard lock(gMutex);
    std::swap(gServices, services);
    return services;
}

WindowCapture& Services::windowCapture() {
    static NoWindowCapture none;
    return none;
}

Clock& clock() { return Services::shared().clock(); }
Scheduler& scheduler() { return Services::shared().scheduler(); }

} // namespace Platform
