#pragma once

#include <set>
#include <utility>
#include <vector>

#include "Platform/GlobalHotKeys.h"
#include "Platform/SystemShortcuts.h"

namespace Platform::Sim {

// The simulated hot-key service and the desktop's own shortcut list. Tests
// press and release combinations, let other programs hold some, and set the
// shortcut list; they read what is registered now.
//
// Like the real service it refuses a combination that is registered
// already, by this program or by another one.
class SimHotKeys final : public GlobalHotKeys, public SystemShortcuts {
public:
    struct Held {
        Registration registration = 0;
        std::uint32_t keyCode = 0;
        std::uint32_t modifiers = 0;
        std::uint32_t signature = 0;
        std::uint32_t id = 0;
    };

    // GlobalHotKeys
    void setHandler(Handler handler) override { m_handler = std::move(handler); }
    std::optional<Registration> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                               std::uint32_t signature, std::uint32_t id) override;
    void unregisterHotKey(Registration registration) override;
    bool keyIsDown(std::uint32_t keyCode) override { return keyCode <= 0xFFFF && m_down.count(keyCode) > 0; }
    // The key is held down on the simulated keyboard (or let go).
    void setKeyDown(std::uint32_t keyCode, bool down) {
        if (down)
            m_down.insert(keyCode);
        else
            m_down.erase(keyCode);
    }

    // Registrations in force, oldest first.
    const std::vector<Held>& registered() const { return m_registered; }
    bool isRegistered(std::uint32_t keyCode, std::uint32_t modifiers) const;
    int registerCalls() const { return m_registerCalls; }
    bool hasHandler() const { return bool(m_handler); }
    // Another program holds the combination (or lets it go).
    void holdElsewhere(std::uint32_t keyCode, std::uint32_t modifiers, bool held = true);
    // The system refuses every registration (or no longer does).
    void setRefusesAll(bool refuses) { m_refusesAll = refuses; }
    // The user presses or releases a combination: the handler hears of it
    // when this program holds it. Answers whether it did.
    bool press(std::uint32_t keyCode, std::uint32_t modifiers);
    bool release(std::uint32_t keyCode, std::uint32_t modifiers);

    // SystemShortcuts
    std::optional<std::vector<SystemShortcut>> systemShortcuts() const override;
    // Nothing makes the list unreadable.
    void setSystemShortcuts(std::optional<std::vector<SystemShortcut>> shortcuts) {
        m_shortcuts = std::move(shortcuts);
    }
    int shortcutReads() const { return m_shortcutReads; }
    bool heldElsewhere(std::uint32_t keyCode, std::uint32_t modifiers) override {
        return m_elsewhere.count({keyCode, modifiers}) > 0;
    }

private:
    bool deliver(std::uint32_t keyCode, std::uint32_t modifiers, Phase phase);

    Handler m_handler;
    std::vector<Held> m_registered;
    std::set<std::pair<std::uint32_t, std::uint32_t>> m_elsewhere;
    std::set<std::uint32_t> m_down;
    int m_registerCalls = 0;
    bool m_refusesAll = false;
    std::optional<std::vector<SystemShortcut>> m_shortcuts = std::vector<SystemShortcut>{};
    mutable int m_shortcutReads = 0;
};

} // namespace Platform::Sim
