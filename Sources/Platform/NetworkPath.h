#pragma once

#include <functional>

namespace Platform {

// Whether the machine has a usable network path. The monitor reports the
// state through `update` once it knows it and again on every change; it
// may call from any thread. Until the first report the program counts the
// machine as online, and a system without a way to tell never reports.
class NetworkPath {
public:
    virtual ~NetworkPath() = default;
    // Starts reporting; called once.
    virtual void start(std::function<void(bool satisfied)> update) = 0;
};

} // namespace Platform
