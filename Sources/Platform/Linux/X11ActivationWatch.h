#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>

#include <xcb/xcb.h>

namespace Platform::Linux {

// Watches the window manager's active window (_NET_ACTIVE_WINDOW on the
// root window) through Qt's X11 connection and calls `changed` on the main
// thread, from Qt's event dispatch, each time the property changes. Without
// X11 it watches nothing.
class X11ActivationWatch final : private QAbstractNativeEventFilter {
public:
    explicit X11ActivationWatch(std::function<void()> changed);
    ~X11ActivationWatch() override;
    X11ActivationWatch(const X11ActivationWatch&) = delete;
    X11ActivationWatch& operator=(const X11ActivationWatch&) = delete;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    std::function<void()> m_changed;
    xcb_window_t m_root = 0;
    xcb_atom_t m_activeAtom = 0;
    bool m_filtering = false;
};

} // namespace Platform::Linux
