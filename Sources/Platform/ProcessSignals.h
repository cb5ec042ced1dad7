#pragma once

#include <functional>

namespace Platform {

// Requests from outside to end the process (SIGTERM, and SIGINT and SIGHUP
// on a terminal), delivered on the main thread, never inside a signal
// handler.
class ProcessSignals {
public:
    virtual ~ProcessSignals() = default;
    // From now on a termination request runs `handler` (given the signal
    // number) instead of ending the process; replaces an earlier handler.
    virtual void onTerminationRequest(std::function<void(int signal)> handler) = 0;
};

} // namespace Platform
