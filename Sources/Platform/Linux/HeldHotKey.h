#pragma once

#include <atomic>

namespace Platform::Linux::HeldHotKey {

// Whether a hot key of this program is held down. Its passive grab is then
// active: the application in front sees its window lose the focus (a
// grab's focus-out) although the user never left it, so what it reports as
// focused says nothing about where the user works until the key is up.
inline std::atomic<bool>& state() {
    static std::atomic<bool> held{false};
    return held;
}
inline bool held() { return state().load(std::memory_order_relaxed); }
inline void set(bool held) { state().store(held, std::memory_order_relaxed); }

} // namespace Platform::Linux::HeldHotKey
