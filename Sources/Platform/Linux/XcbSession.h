#pragma once

#include <xcb/xcb.h>

#include <QByteArray>

#include <cstdint>
#include <optional>

namespace Platform::Linux {

// The X11 connection Qt holds for this program, when it runs on X11 (none
// offscreen, on Wayland, or before the application object exists).
xcb_connection_t* qtXcbConnection();
// The root window of the connection's first screen (0 without one).
xcb_window_t rootWindow(xcb_connection_t* connection);
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);
// The raw bytes of a window property (at most 64 KiB).
QByteArray windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type);
// The window _NET_ACTIVE_WINDOW names (0 when none).
xcb_window_t activeWindow(xcb_connection_t* connection);
// The process that owns a window: the X server's own account of the
// client (X-Resource), else the window's _NET_WM_PID; 0 when unknown.
qint32 windowPid(xcb_connection_t* connection, xcb_window_t window);

// A connection of its own to the display Qt uses, with XInput 2.2 (raw
// events of every device), and the extension's major opcode; none where
// the program does not run on X11 or the server lacks XInput 2.2. The
// caller owns (and disconnects) the connection.
struct Xi2Connection {
    xcb_connection_t* connection = nullptr;
    std::uint8_t opcode = 0;
};
std::optional<Xi2Connection> openXi2Connection();

} // namespace Platform::Linux
