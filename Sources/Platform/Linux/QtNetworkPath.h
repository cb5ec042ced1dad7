#pragma once

#include "Platform/NetworkPath.h"

namespace Platform::Linux {

// The network path from Qt's network information backend (NetworkManager
// on most desktops). Without a backend nothing is reported and the machine
// counts as online. Only a disconnected machine is unsatisfied: a link
// without internet access found by the backend's own probe still lets the
// program try, since the probe can be wrong (captive portals, filtered
// probes) and a failed call costs little.
class QtNetworkPath final : public NetworkPath {
public:
    // Main thread (the backend lives there).
    void start(std::function<void(bool satisfied)> update) override;
};

} // namespace Platform::Linux
