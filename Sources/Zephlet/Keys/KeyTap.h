#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "Platform/KeyEventTap.h"

// The program's keyboard event tap. It sees every key-down of the session
// before the focused application does, asks one callback whether to
// swallow it, and drops or passes it. It runs on a thread of its own
// ("Zephlet.KeyTap") so that no verdict waits for the main thread. Keys
// the program posts itself (tagged with OwnEvent::tag) pass untouched.
//
// Made disabled; the owner switches it on and off on the main thread. When
// the system switches it off behind the program's back (a slow callback,
// or user input), it switches itself on again if it is wanted.
class KeyTap {
public:
    // Decides for one key-down whether it is swallowed; runs on the tap's
    // thread and must return quickly.
    using OnKeyDown = std::function<bool(const Platform::KeyEvent&)>;

    // A disabled tap, or null when the system refuses one.
    static std::unique_ptr<KeyTap> make(OnKeyDown onKeyDown);
    // Stops the tap's thread (the program's one tap lives until it ends).
    ~KeyTap();
    KeyTap(const KeyTap&) = delete;
    KeyTap& operator=(const KeyTap&) = delete;

    // Main thread.
    void switchOn();
    void switchOff();
    bool wanted() const;
    // Whether the system's tap is enabled now.
    bool isEnabled() const;

    // Hands a held key-down to the focused application: a key-down and a
    // key-up copy, both tagged. Answers whether both were posted.
    static bool repostTagged(const Platform::KeyEvent& held);
    // Types one key (down, then up), tagged, with the given modifier flags
    // (Platform::KeyFlags), such as Command+V for a paste.
    static bool postTaggedKey(std::uint16_t keyCode, std::uint64_t flags);

private:
    explicit KeyTap(OnKeyDown onKeyDown) : m_onKeyDown(std::move(onKeyDown)) {}
    bool shouldSwallow(const Platform::TapEvent& event);

    const OnKeyDown m_onKeyDown;
    // Written once in make(), before the thread starts.
    std::unique_ptr<Platform::KeyEventTapPort> m_port;
    std::thread m_thread;
    mutable std::mutex m_wantedLock;
    bool m_wanted = false;
};
