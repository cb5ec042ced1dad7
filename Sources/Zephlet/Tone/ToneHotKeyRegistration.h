#pragma once

#include <functional>
#include <optional>

#include "Zephlet/Core/HotKey.h"

// Keeps the next-tone hot key registered as asked, registering and
// removing it only when the request changes. Owned by the application
// delegate; main thread.
class ToneHotKeyRegistration {
public:
    struct Current {
        KeyCombo combo;
        bool ok = false; // whether registering it succeeded
    };

    // `registerKey` registers a combination as the global next-tone hot key
    // and answers whether that worked; `unregisterKey` removes it.
    ToneHotKeyRegistration(std::function<bool(const KeyCombo&)> registerKey, std::function<void()> unregisterKey);

    const std::optional<Current>& current() const { return m_current; }

    // Brings the registration in line with the request (none: no hot key).
    // A failed registration logs "tone_hotkey_failed" and is kept in
    // ToneHotKey::failed().
    void sync(const std::optional<KeyCombo>& combo);

private:
    std::function<bool(const KeyCombo&)> m_register;
    std::function<void()> m_unregister;
    std::optional<Current> m_current;
};
