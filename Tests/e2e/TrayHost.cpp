// A minimal system-tray host for end-to-end tests (the freedesktop XEmbed
// tray protocol): it owns the tray selection of its screen, announces
// itself, docks every icon that asks into a small panel at the top left
// of the screen and prints "docked X Y SIZE" (root coordinates of the
// icon) for each. Arguments: the panel's shade, "light" or "dark", and
// optionally a PNG path where the panel's picture is kept current while
// an icon is docked.
#include <QImage>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <xcb/xcb.h>

namespace {

// Interning with the only-if-exists flag at 0 makes the server create a name it does not know yet,
// so a missing reply is the one case that gives XCB_ATOM_NONE. Each call waits for the server's
// answer.
xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    std::free(r);
    return a;
}

// An X event is 32 bytes on the wire, and xcb_send_event reads that many from the pointer, so the
// message goes through a buffer of exactly that size. Nothing is flushed here; the caller does it
// once its whole batch is queued.
void send(xcb_connection_t* c, xcb_window_t to, uint32_t mask, const xcb_client_message_event_t& message) {
    char event[32] = {};
    std::memcpy(event, &message, sizeof message);
    xcb_send_event(c, 0, to, mask, event);
}

// The panel's picture, when the server gives it in a 24-bit form.
void savePicture(xcb_connection_t* c, xcb_window_t panel, uint16_t width, uint16_t height, const char* path) {
    xcb_get_image_reply_t* reply =
        xcb_get_image_reply(c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, panel, 0, 0, width, height, ~0u), nullptr);
    if (!reply) return;
    const int length = xcb_get_image_data_length(reply);
    // Four bytes per pixel are needed below: the 120 by 32 panel takes 15360 bytes. A shallower or
    // shorter reply writes no file.
    if (reply->depth >= 24 && length >= width * height * 4) {
        // The QImage only borrows the reply's memory, so the reply must stay allocated until the
        // save is done.
        const QImage picture(xcb_get_image_data(reply), width, height, width * 4, QImage::Format_RGB32);
        picture.copy().save(QString::fromLocal8Bit(path), "PNG");
    }
    std::free(reply);
}

} // namespace

int main(int argc, char** argv) {
    const bool dark = argc > 1 && std::string(argv[1]) == "dark";
    const char* picturePath = argc > 2 ? argv[2] : nullptr;
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    // xcb_connect returns an object even when it fails, so failure shows only through this call.
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "tray host: no display\n");
        return 1;
    }
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    // The roots come as a list without random access, so the iterator is stepped to the screen
    // that the display name chose.
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    xcb_screen_t* screen = it.data;

    constexpr uint16_t kPanelWidth = 120, kPanelHeight = 32, kIcon = 24;
    const xcb_window_t panel = xcb_generate_id(c);
    // The values must follow the order of the mask bits, lowest first: background,
    // override-redirect, event mask. Override-redirect keeps the window manager from moving or
    // decorating the panel.
    const uint32_t values[] = {dark ? 0x202124u : 0xEDEDEDu, 1u, XCB_EVENT_MASK_STRUCTURE_NOTIFY};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, panel, screen->root, 0, 0, kPanelWidth, kPanelHeight, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_EVENT_MASK, values);
    xcb_map_window(c, panel);

    // There is one tray selection per screen; screen 0 gives _NET_SYSTEM_TRAY_S0.
    const std::string selectionName = "_NET_SYSTEM_TRAY_S" + std::to_string(screenNumber);
    const xcb_atom_t selection = atom(c, selectionName.c_str());
    const xcb_atom_t opcode = atom(c, "_NET_SYSTEM_TRAY_OPCODE");
    const xcb_atom_t xembed = atom(c, "_XEMBED");
    const uint32_t horizontal = 0;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, panel, atom(c, "_NET_SYSTEM_TRAY_ORIENTATION"), XCB_ATOM_CARDINAL, 32,
                        1, &horizontal);

    // Taking a selection has no reply, so the owner is read back and compared with the panel
    // before anything is announced.
    xcb_set_selection_owner(c, panel, selection, XCB_CURRENT_TIME);
    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr);
    const bool owns = owner && owner->owner == panel;
    std::free(owner);
    if (!owns) {
        std::fprintf(stderr, "tray host: another tray owns the selection\n");
        return 1;
    }
    // Tell the clients already waiting that a tray is here.
    xcb_client_message_event_t announce = {};
    announce.response_type = XCB_CLIENT_MESSAGE;
    announce.format = 32;
    announce.window = screen->root;
    announce.type = atom(c, "MANAGER");
    announce.data.data32[0] = XCB_CURRENT_TIME;
    announce.data.data32[1] = selection;
    announce.data.data32[2] = panel;
    send(c, screen->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY, announce);
    // The announcement leaves before "ready" is printed, and stdout is flushed because a pipe
    // would otherwise hold the line back.
    xcb_flush(c);
    std::printf("ready\n");
    std::fflush(stdout);

    // Left edge of the next icon. It grows by the icon's 24 pixels and a gap of 4, giving 4, 32,
    // 60 and so on.
    int16_t nextX = 4;
    bool docked = false;
    for (;;) {
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            // The top bit marks events made by another client's SendEvent, as docking requests
            // are, so it is masked off before comparing.
            if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
                const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
                // Opcode 0 asks to dock the window named in data[2].
                if (message->type == opcode && message->data.data32[1] == 0) {
                    const xcb_window_t icon = message->data.data32[2];
                    const int16_t y = (kPanelHeight - kIcon) / 2;
                    // The icon is placed inside the panel and sized before it is mapped, so it
                    // does not first appear as a window of its own on the root.
                    xcb_reparent_window(c, icon, panel, nextX, y);
                    const uint32_t size[] = {kIcon, kIcon};
                    xcb_configure_window(c, icon, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                    xcb_map_window(c, icon);
                    xcb_client_message_event_t embedded = {};
                    embedded.response_type = XCB_CLIENT_MESSAGE;
                    embedded.format = 32;
                    embedded.window = icon;
                    embedded.type = xembed;
                    embedded.data.data32[0] = XCB_CURRENT_TIME;
                    embedded.data.data32[1] = 0; // XEMBED_EMBEDDED_NOTIFY
                    embedded.data.data32[3] = panel;
                    send(c, icon, XCB_EVENT_MASK_NO_EVENT, embedded);
                    xcb_flush(c);
                    // The panel lies at 0,0 of the root without a border, so positions inside it
                    // are root coordinates too. The first icon prints "docked 4 4 24".
                    std::printf("docked %d %d %d\n", nextX, y, kIcon);
                    std::fflush(stdout);
                    nextX = static_cast<int16_t>(nextX + kIcon + 4);
                    docked = true;
                }
            }
            std::free(event);
        }
        // Polling returns null both for an empty queue and for a lost connection; this tells them
        // apart and is the way out of the loop.
        if (xcb_connection_has_error(c)) break;
        // Taken again on each pass, about every 200 ms, because an icon may draw or change itself
        // after it was docked.
        if (docked && picturePath) savePicture(c, panel, kPanelWidth, kPanelHeight, picturePath);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    xcb_disconnect(c);
    return 0;
}
