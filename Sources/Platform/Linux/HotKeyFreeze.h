#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

namespace Platform::Linux {

// The keyboard held still from a hot key's press until the hot key has
// done its work. The hot keys' grabs are synchronous: the server hands over
// the press and keeps every key typed after it until the grabbing client
// lets the keyboard go (AllowEvents). Those keys go on once the work posted
// for the press has run or, when the work switches the key tap on, once the
// tap's grabs are in place (the tap then holds them until the work is done),
// so keys typed right after the hot key reach the tap (and the bar) rather
// than the application the tap was not watching.
//
// Every letting go names the server time of the press it is for: the
// server ignores it for a freeze that began later, so letting go late for
// one press never cuts another's hold short, and letting go twice does
// nothing. That lets a thread of its own, on a connection of its own, see
// each raw press of a grabbed key and let the keyboard go at the latest
// 0.5 s after a press the program has not heard of and 1 s after one it is
// working on, whatever the main thread does, without knowing whether the
// main thread let go already. The letting go is sent on the connection that
// holds the grab (the server ignores it on any other).
class HotKeyFreeze {
public:
    // Lets the keyboard go on `connection` for a freeze that began at or
    // before the server time `time`.
    using Sender = std::function<void(xcb_connection_t* connection, std::uint32_t time)>;
    // Seconds on a steady clock.
    using Clock = std::function<double()>;
    using Owner = const void*;

    // The longest the keyboard waits after a press the program has not
    // heard of, and after one it is working on (a loaded machine can take
    // most of a second to look at the application in front).
    static constexpr double kLongestUnheard = 0.5;
    static constexpr double kLongestWork = 1.0;

    // The program's own, on the server: its guard starts at the first
    // `guarded()`. Holders keep it alive past the program's statics.
    static std::shared_ptr<HotKeyFreeze> shared();
    // Without a thread or a server: the guard's side is driven by calling
    // `sawPress` and `expire`.
    HotKeyFreeze(Sender sender, Clock clock);
    ~HotKeyFreeze();
    HotKeyFreeze(const HotKeyFreeze&) = delete;
    HotKeyFreeze& operator=(const HotKeyFreeze&) = delete;

    // Whether hot keys may be grabbed synchronously: true while the guard
    // runs (a server without XInput 2.2 gets none, and the grabs stay
    // asynchronous).
    bool guarded();
    // The key codes `owner` grabs on `connection` (all of them together are
    // the presses the guard watches).
    void watch(Owner owner, xcb_connection_t* connection, const std::set<std::uint8_t>& keys);
    // The owner is going: its holds are let go at once, its keys unwatched.
    void forget(Owner owner);
    // The connection is closing: nothing is sent on it any more.
    void forgetConnection(xcb_connection_t* connection);
    bool watches(xcb_connection_t* connection, std::uint8_t key) const;

    // Main thread. A press of the owner's hot key at `time` froze the
    // keyboard and its work follows: the keyboard stays still until
    // `actionRan(time)` or, if the work switches the tap on, until the tap
    // is ready. False when nothing guards a hold: let go at once.
    bool hold(Owner owner, xcb_connection_t* connection, std::uint32_t time);
    void actionRan(std::uint32_t time);
    // Lets the keyboard go now for the press at `time`.
    void letGo(xcb_connection_t* connection, std::uint32_t time);

    // Any thread: the key tap is being switched on; while a hold waits for
    // it, `tapAwaited` gives a mark that `tapReady` passes back once the
    // tap's grabs are in place in the server (0: nothing waits).
    void tapSwitchingOn();
    std::uint64_t tapAwaited() const;
    void tapReady(std::uint64_t mark);

    // The guard's side. A raw press of `key` at server time `time`.
    void sawPress(std::uint8_t key, std::uint32_t time);
    // Lets go of every press whose time is up; the clock's time of the next
    // one, if any.
    std::optional<double> expire();
    // The guard's connection is gone: everything waiting is let go now and
    // no hold is taken any more.
    void guardLost();

private:
    struct Hold {
        Owner owner = nullptr;
        xcb_connection_t* connection = nullptr;
        std::uint32_t time = 0;
        bool actionRan = false;
        std::uint64_t tapMark = 0; // 0: not waiting for the tap
    };
    // A press the guard lets go of at its deadline, whatever happened since.
    struct Deadline {
        xcb_connection_t* connection = nullptr;
        std::uint32_t time = 0;
        double since = 0;
        bool heard = false;
        double at() const { return since + (heard ? kLongestWork : kLongestUnheard); }
    };

    void deadlineLocked(xcb_connection_t* connection, std::uint32_t time, bool heard);
    void releaseLocked(std::vector<Hold>::iterator hold);
    std::optional<double> nextLocked() const;
    void startGuardLocked();
    void guard(xcb_connection_t* c, std::uint8_t opcode);
    void wakeGuard();

    const Sender m_sender;
    const Clock m_clock;
    mutable std::mutex m_lock;
    std::map<Owner, std::pair<xcb_connection_t*, std::set<std::uint8_t>>> m_watched;
    std::vector<Hold> m_holds;
    std::vector<Deadline> m_deadlines;
    std::uint64_t m_tapMarks = 0;
    enum class GuardState { none, running, failed, lost, manual } m_state = GuardState::none;
    std::thread m_guard;
    int m_wake[2] = {-1, -1};
    bool m_stop = false;
};

} // namespace Platform::Linux
