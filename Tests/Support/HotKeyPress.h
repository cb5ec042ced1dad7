#pragma once

#include "Platform/Sim/SimServices.h"
#include "Zephlet/Keys/HotKeyCenter.h"

// The user presses or releases the combination the hot-key centre holds for
// `id` on the simulated desktop; the action runs on the main loop's next
// turn, which this lets pass. Answers whether the system delivered it.
inline bool pressHotKey(HotKeyID id, bool released = false) {
    auto* sim = Platform::Sim::SimServices::current();
    const auto combo = HotKeyCenter::shared().combo(id);
    if (!sim || !combo) return false;
    auto& keys = sim->hotKeys();
    const bool delivered =
        released ? keys.release(combo->keyCode, combo->modifiers) : keys.press(combo->keyCode, combo->modifiers);
    sim->time().runPending();
    return delivered;
}

inline bool releaseHotKey(HotKeyID id) { return pressHotKey(id, true); }
