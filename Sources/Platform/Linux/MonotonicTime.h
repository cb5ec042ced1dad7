#pragma once

#include <chrono>

namespace Platform::Linux {

// Seconds on the system's steady clock, for the waits the platform layer
// keeps on threads of its own (the key tap, the keyboard guard, calls to
// other applications), which must not wait for the program's scheduler.
inline double monotonicNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

} // namespace Platform::Linux
