#pragma once

namespace Platform {

// What the desktop lets this program do to other applications. Each check
// asks the user nothing.
class Permissions {
public:
    virtual ~Permissions() = default;
    // May read and drive other applications' interface elements.
    virtual bool accessibilityTrusted() const = 0;
    // May post synthetic keyboard events.
    virtual bool canPostEvents() const = 0;
    // May capture the screen and other applications' windows.
    virtual bool canCaptureScreen() const = 0;
};

} // namespace Platform
