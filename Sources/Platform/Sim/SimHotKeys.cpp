/*
 * Simulates hot-key registration with a list of this program's combinations and a set of those
 * held by others. Presses and releases share one lookup, which needs key code and modifiers to
 * match exactly and calls the handler directly, without waiting for the main loop.
 */
#include "Platform/Sim/SimHotKeys.h"

#include <algorithm>
#include <atomic>

namespace Platform::Sim {

std::optional<GlobalHotKeys::Registration> SimHotKeys::registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                                      std::uint32_t signature, std::uint32_t id) {
    // Counted before the checks, so refused attempts are included.
    ++m_registerCalls;
    if (m_refusesAll || m_elsewhere.count({keyCode, modifiers}) || isRegistered(keyCode, modifiers)) return std::nullopt;
    // Numbers are unique across simulated desktops, so a registration kept
    // from an earlier test's desktop never names one of this desktop's.
    static std::atomic<Registration> next{1};
    const Registration registration = next++;
    m_registered.push_back(Held{registration, keyCode, modifiers, signature, id});
    return registration;
}

void SimHotKeys::unregisterHotKey(Registration registration) {
    // An unknown or already removed number matches nothing and is harmless.
    std::erase_if(m_registered, [&](const Held& held) { return held.registration == registration; });
}

bool SimHotKeys::isRegistered(std::uint32_t keyCode, std::uint32_t modifiers) const {
    return std::any_of(m_registered.begin(), m_registered.end(),
                       [&](const Held& held) { return held.keyCode == keyCode && held.modifiers == modifiers; });
}

// Affects later registrations only; one this program already has stays in force and still receives
// presses.
void SimHotKeys::holdElsewhere(std::uint32_t keyCode, std::uint32_t modifiers, bool held) {
    if (held)
        m_elsewhere.insert({keyCode, modifiers});
    else
        m_elsewhere.erase({keyCode, modifiers});
}

bool SimHotKeys::press(std::uint32_t keyCode, std::uint32_t modifiers) {
    return deliver(keyCode, modifiers, Phase::pressed);
}

bool SimHotKeys::release(std::uint32_t keyCode, std::uint32_t modifiers) {
    return deliver(keyCode, modifiers, Phase::released);
}

bool SimHotKeys::deliver(std::uint32_t keyCode, std::uint32_t modifiers, Phase phase) {
    for (const Held& held : m_registered) {
        if (held.keyCode != keyCode || held.modifiers != modifiers) continue;
        // The handler may register or unregister keys and so change m_registered; returning right
        // afterwards keeps the loop from using an invalid iterator. True means the combination is
        // held, even with no handler set.
        if (m_handler) m_handler(held.signature, held.id, phase);
        return true;
    }
    return false;
}

std::optional<std::vector<SystemShortcut>> SimHotKeys::systemShortcuts() const {
    ++m_shortcutReads;
    return m_shortcuts;
}

} // namespace Platform::Sim
