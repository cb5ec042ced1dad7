#pragma once

#include <functional>
#include <map>
#include <optional>

#include "Zephlet/Core/HotKey.h"

// The program's global hot keys. All work runs on the main thread.
// Stand-in until keyboard capture arrives: this platform has no global hot
// keys yet, so the system accepts no registration (tests may let it).
class HotKeyCenter {
public:
    using Action = std::function<void()>;

    static HotKeyCenter& shared();

    // Stores the actions for `id`; false when another id already holds the
    // same combination, otherwise whether the system accepted it.
    bool registerHotKey(HotKeyID id, const KeyCombo& combo, Action action, Action release = {});
    // Removes the hot key of `id` and forgets its combination and actions.
    void unregisterHotKey(HotKeyID id);

    bool isRegistered(HotKeyID id) const { return m_registered.count(id) > 0; }
    std::optional<KeyCombo> combo(HotKeyID id) const;
    // Runs the press action of `id` as the system would (tests).
    bool press(HotKeyID id);
    // Runs the release action of `id` as the system would (tests).
    bool release(HotKeyID id);

    void setSystemAcceptsForTesting(bool accepts) { m_systemAccepts = accepts; }
    void resetForTesting();

private:
    struct Entry {
        KeyCombo combo;
        Action action;
        Action release;
    };
    std::map<HotKeyID, Entry> m_registered;
    std::map<HotKeyID, Entry> m_actions;
    bool m_systemAccepts = false;
};
