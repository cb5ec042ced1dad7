#pragma once

#include <xcb/xcb.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <set>
#include <thread>

namespace Platform::Linux {

// The keyboard held still from a hot key's press until the hot key has
// done its work. The hot keys' grabs are synchronous: the server hands over
// the press and keeps every key typed after it. Those keys go on once the
// action posted for the press has run or, when the action switched the key
// tap on, once the tap's grabs are in place, so that keys typed right after
// the hot key reach the tap (and the bar) rather than the application the
// tap was not yet watching. A thread of its own sees the hot keys' presses
// on a connection of its own and lets the keyboard go, whatever the main
// thread is doing, 0.5 s after one the main thread has not heard of, or 1 s
// after one it is working on.
class HotKeyFreeze {
public:
    static HotKeyFreeze& shared();
    ~HotKeyFreeze();
    HotKeyFreeze(const HotKeyFreeze&) = delete;
    HotKeyFreeze& operator=(const HotKeyFreeze&) = delete;

    // Main thread. A hot key's press on `connection` froze the keyboard.
    void frozeBy(xcb_connection_t* connection);
    // The work posted for that press has run.
    void actionRan();
    // The key codes of the hot keys grabbed on `connection` (the latest
    // limit watches their presses).
    void watch(xcb_connection_t* connection, const std::set<std::uint8_t>& keys);

    // Any thread: the key tap is being switched on.
    void tapSwitchingOn();
    // Tap thread: whether a frozen keyboard waits for the tap's grabs, and
    // the news that they are in place in the server.
    bool tapAwaited() const;
    void tapReady();

    // Lets the keyboard go (nothing when it is not frozen).
    void thaw();

private:
    HotKeyFreeze() = default;
    void thawLocked();
    void guard();

    mutable std::mutex m_lock;
    xcb_connection_t* m_connection = nullptr;
    bool m_frozen = false;
    bool m_actionRan = false;
    bool m_tapPending = false;
    double m_thawedAt = 0;
    std::set<std::uint8_t> m_keys;
    // The latest limit's thread.
    std::thread m_guard;
    int m_wake[2] = {-1, -1};
    bool m_stop = false;
};

} // namespace Platform::Linux
