#pragma once

#include <functional>
#include <map>
#include <optional>

#include "Platform/GlobalHotKeys.h"
#include "Zephlet/Core/HotKey.h"

// The program's global hot keys: registers their combinations with the
// desktop's hot-key service, runs the press and release actions on the
// main thread, refuses a combination another hot key holds, rebinds with
// rollback, and suspends every hot key while the settings page records a
// new one. Main thread only.
class HotKeyCenter {
public:
    using Action = std::function<void()>;

    static HotKeyCenter& shared();

    // Stores the actions (even when the registration is then refused),
    // releases an earlier registration of `id` and registers the
    // combination. False when another id holds the same key code and
    // modifiers or the system refuses; `id` then has no combination.
    // Registers at once even while paused.
    bool registerHotKey(HotKeyID id, const KeyCombo& combo, Action action, Action release = {});
    // Removes the hot key of `id`, its combination and its actions.
    void unregisterHotKey(HotKeyID id);
    // Rebinds `id` to `combo`, keeping its actions. On failure the previous
    // combination is restored (and registered again unless paused).
    bool update(HotKeyID id, const KeyCombo& combo);
    // A counted suspension of every hot key; only the first pause and the
    // matching last resume act.
    void pause();
    void resume();
    // Whether `combo` could be registered for `id` now (tries and lets go).
    bool canRegister(HotKeyID id, const KeyCombo& combo);

    // Whether `id` holds a system registration now.
    bool isRegistered(HotKeyID id) const { return m_refs.count(id) > 0; }
    // The combination wanted for `id` (also while paused), when it has one.
    std::optional<KeyCombo> combo(HotKeyID id) const;
    int pauseCount() const { return m_pauseCount; }

    // Forgets every hot key and action and the pause count; registrations
    // of the current service are released.
    void resetForTesting();

private:
    using Registration = Platform::GlobalHotKeys::Registration;

    bool bind(HotKeyID id, const KeyCombo& combo);
    void release(HotKeyID id);
    bool heldByOther(HotKeyID id, const KeyCombo& combo) const;
    void installHandler();
    void handle(std::uint32_t number, Platform::GlobalHotKeys::Phase phase);

    std::map<HotKeyID, Registration> m_refs;
    std::map<HotKeyID, KeyCombo> m_combos;
    std::map<HotKeyID, Action> m_actions;
    std::map<HotKeyID, Action> m_releases;
    int m_pauseCount = 0;
};

// One pause of the shared centre, held while the object lives: every way
// out of its owner (a normal stop, an exception, the owner's destruction)
// resumes the hot keys exactly once.
class HotKeyPause {
public:
    HotKeyPause() { HotKeyCenter::shared().pause(); }
    ~HotKeyPause() { HotKeyCenter::shared().resume(); }
    HotKeyPause(const HotKeyPause&) = delete;
    HotKeyPause& operator=(const HotKeyPause&) = delete;
};
