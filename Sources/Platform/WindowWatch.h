#pragma once

#include <QtGlobal>

#include <functional>

#include "Platform/Subscription.h"

namespace Platform {

// Follows other applications' windows: whether one shows its dark look,
// and what happens to it (moved, hidden, shown, gone), and when the
// current desktop changes. Handlers run on the main thread. A desktop that
// cannot tell (the default) answers light and reports nothing, so
// watchers fall back to polling the window list.
class WindowWatch {
public:
    enum class Change {
        moved,  // moved or resized
        hidden, // minimised or left on another desktop
        shown,  // back on screen
        gone,   // closed
    };

    virtual ~WindowWatch() = default;

    // Whether the window draws its dark look. Windows that say nothing
    // follow the desktop's colour scheme; an unknown window reads light.
    virtual bool isDark(quint32 window) const {
        (void)window;
        return false;
    }
    // The window's look turned dark or light.
    virtual Subscription onAppearanceChanged(quint32 window, std::function<void(bool dark)> handler) {
        (void)window;
        (void)handler;
        return {};
    }
    virtual Subscription onWindowChanged(quint32 window, std::function<void(Change)> handler) {
        (void)window;
        (void)handler;
        return {};
    }
    // The user switched to another desktop.
    virtual Subscription onDesktopChanged(std::function<void()> handler) {
        (void)handler;
        return {};
    }
};

// The window watch of the desktop the program runs on (chosen with the
// services, in Select.cpp).
WindowWatch& windowWatch();

} // namespace Platform
