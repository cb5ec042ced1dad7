#pragma once

#include <functional>
#include <memory>

#include "Platform/KeyEvent.h"

namespace Platform {

// What the event tap hands its callback: a key-down of the user's session,
// or the notice that the system switched the tap off.
struct TapEvent {
    enum class Kind { keyDown, disabledByTimeout, disabledByUserInput };
    Kind kind = Kind::keyDown;
    KeyEvent key; // for keyDown
};

// One event tap: it sees every key-down before the focused application
// does and drops those its callback swallows. It is made disabled.
class KeyEventTapPort {
public:
    virtual ~KeyEventTapPort() = default;
    // Main thread.
    virtual void setEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // Serves the tap on the calling thread until stop(): every callback runs
    // there. Called once, on the tap's own thread.
    virtual void run() = 0;
    // Ends run(); callable from any thread.
    virtual void stop() = 0;
};

// Makes event taps. The callback answers true to swallow a key-down; for
// a disable notice its answer is ignored.
class KeyEventTaps {
public:
    using Callback = std::function<bool(const TapEvent&)>;
    virtual ~KeyEventTaps() = default;
    // A disabled tap, or null when the system refuses one (no permission,
    // or no way to tap keys on this desktop).
    virtual std::unique_ptr<KeyEventTapPort> makeTap(Callback callback) = 0;
};

} // namespace Platform
