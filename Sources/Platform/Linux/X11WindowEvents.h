#pragma once

#include <QAbstractNativeEventFilter>

#include <functional>
#include <map>
#include <memory>

#include <xcb/xcb.h>

#include "Platform/Subscription.h"

namespace Platform::Linux {

// What changes the order and places of the desktop's windows, seen on the
// root window through Qt's own connection: the structure of its children
// (a window manager's frame mapped, unmapped, moved, restacked, destroyed)
// and its properties _NET_CLIENT_LIST_STACKING, _NET_ACTIVE_WINDOW and
// _NET_CURRENT_DESKTOP. Events about this program's own windows (its
// overlays, which reorder themselves often) do not count. Listeners are
// called once per turn of the main loop however many events came. Main
// thread; without X11 it reports nothing.
class X11WindowEvents final : private QAbstractNativeEventFilter {
public:
    X11WindowEvents();
    ~X11WindowEvents() override;
    X11WindowEvents(const X11WindowEvents&) = delete;
    X11WindowEvents& operator=(const X11WindowEvents&) = delete;

    Subscription onStackChanged(std::function<void()> handler);

    // Whether an event (its response type without the sent bit, and the
    // window it is about) tells of a change in the stack. Pure; tested.
    struct Atoms {
        xcb_atom_t stacking = 0;
        xcb_atom_t active = 0;
        xcb_atom_t desktop = 0;
    };
    static bool aboutStack(const xcb_generic_event_t* event, xcb_window_t root, const Atoms& atoms);

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    bool listening();
    void tell();

    struct Shared {
        std::map<int, std::function<void()>> handlers;
        int next = 0;
        bool queued = false;
    };
    std::shared_ptr<Shared> m_shared = std::make_shared<Shared>();
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    Atoms m_atoms;
    bool m_filtering = false;
};

} // namespace Platform::Linux
