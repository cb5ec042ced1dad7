#include "Platform/Linux/XcbSession.h"

#include <QGuiApplication>

#include <xcb/res.h>
#include <xcb/xinput.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace Platform::Linux {

xcb_connection_t* qtXcbConnection() {
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app) return nullptr;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t rootWindow(xcb_connection_t* connection) {
    if (!connection) return 0;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    return screen ? screen->root : 0;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    // Atoms live as long as the server: ask once per connection and name.
    static std::mutex lock;
    static std::map<std::pair<xcb_connection_t*, std::string>, xcb_atom_t> known;
    std::lock_guard guard(lock);
    const auto key = std::make_pair(connection, std::string(name));
    if (auto it = known.find(key); it != known.end()) return it->second;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    free(reply);
    if (atom != XCB_ATOM_NONE) known[key] = atom;
    return atom;
}

QByteArray windowProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type) {
    if (!connection || !window || name == XCB_ATOM_NONE) return {};
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, name, type, 0, 16384), nullptr);
    QByteArray out;
    if (reply) {
        const int length = xcb_get_property_value_length(reply);
        if (length > 0) out = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), length);
        free(reply);
    }
    return out;
}

xcb_window_t activeWindow(xcb_connection_t* connection) {
    const QByteArray bytes = windowProperty(connection, rootWindow(connection),
                                            internAtom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    xcb_window_t window = 0;
    if (bytes.size() >= 4) std::memcpy(&window, bytes.constData(), 4);
    return window;
}

qint32 windowPid(xcb_connection_t* connection, xcb_window_t window) {
    if (!connection || !window) return 0;
    // The server knows which client made the window; the client's own
    // property could say anything.
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    xcb_res_query_client_ids_reply_t* reply =
        xcb_res_query_client_ids_reply(connection, xcb_res_query_client_ids(connection, 1, &spec), nullptr);
    qint32 pid = 0;
    if (reply) {
        for (xcb_res_client_id_value_iterator_t it = xcb_res_query_client_ids_ids_iterator(reply); it.rem;
             xcb_res_client_id_value_next(&it)) {
            if ((it.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) &&
                xcb_res_client_id_value_value_length(it.data) >= 1) {
                pid = qint32(*xcb_res_client_id_value_value(it.data));
                break;
            }
        }
        free(reply);
    }
    if (pid > 0) return pid;
    const QByteArray bytes =
        windowProperty(connection, window, internAtom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (bytes.size() >= 4) std::memcpy(&pid, bytes.constData(), 4);
    return pid > 0 ? pid : 0;
}

std::optional<Xi2Connection> openXi2Connection() {
    if (!qtXcbConnection()) return std::nullopt;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return std::nullopt;
    }
    const xcb_query_extension_reply_t* xi = xcb_get_extension_data(c, &xcb_input_id);
    xcb_input_xi_query_version_reply_t* version =
        xi && xi->present ? xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr) : nullptr;
    const bool usable = version && (version->major_version > 2 || version->minor_version >= 2);
    std::free(version);
    if (!usable) {
        xcb_disconnect(c);
        return std::nullopt;
    }
    return Xi2Connection{c, xi->major_opcode};
}

} // namespace Platform::Linux
