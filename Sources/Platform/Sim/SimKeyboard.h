#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Platform/KeyEventTap.h"
#include "Platform/SyntheticKeys.h"
#include "Platform/Workspace.h"

namespace Platform::Sim {

// The simulated keyboard: the user's keys, the event tap that sees them and
// the program's synthetic keys. Tests type keys and read what reached the
// focused application, what the tap swallowed and what the program posted.
//
// A typed key-down goes through the latest tap while it is enabled: the
// typing thread hands it to the thread serving the tap and waits for the
// verdict, as the system does. Key-ups never go through the tap. Posted
// events reach the application directly; the system delivers them
// asynchronously, and the program's tap passes its own tagged events anyway.
class SimKeyboard final : public KeyEventTaps, public SyntheticKeys {
public:
    explicit SimKeyboard(const Workspace& workspace) : m_workspace(workspace) {}

    // KeyEventTaps
    std::unique_ptr<KeyEventTapPort> makeTap(Callback callback) override;
    void setRefusesTaps(bool refuses) { m_refusesTaps = refuses; }
    int tapsMade() const { return m_tapsMade; }
    // Whether the latest tap exists and is enabled.
    bool tapEnabled() const;

    // SyntheticKeys: records the event with this program as its source.
    bool post(const KeyEvent& event) override;
    void setRefusesPosting(bool refuses);
    std::vector<KeyEvent> posted() const;
    // Called with every event the program posts, after it was recorded
    // (tests let a simulated field follow arrow keys with it).
    void setOnPosted(std::function<void(const KeyEvent&)> observer);

    // The user types `key` (its type says down or up). Answers whether the
    // focused application received it.
    bool type(const KeyEvent& key);
    // The system switches the latest tap off (a slow callback, or the user)
    // and tells the tap's callback so; waits until the callback has run.
    void disableTap(TapEvent::Kind why);

    // Key events the focused application received (typed and passed, or
    // posted), oldest first.
    std::vector<KeyEvent> delivered() const;
    // Typed key-downs the tap swallowed, oldest first.
    std::vector<KeyEvent> swallowed() const;
    void clearRecords();

    // A typed key-down with its characters (the same with and without
    // modifiers unless given).
    static KeyEvent keyDown(std::uint16_t keyCode, std::uint64_t flags = 0, const QString& characters = {});

    struct Channel;

private:
    const Workspace& m_workspace;
    bool m_refusesTaps = false;
    int m_tapsMade = 0;
    std::weak_ptr<Channel> m_tap;

    mutable std::mutex m_mutex;
    bool m_refusesPosting = false;
    std::vector<KeyEvent> m_posted;
    std::function<void(const KeyEvent&)> m_onPosted;
    std::vector<KeyEvent> m_delivered;
    std::vector<KeyEvent> m_swallowed;
};

} // namespace Platform::Sim
