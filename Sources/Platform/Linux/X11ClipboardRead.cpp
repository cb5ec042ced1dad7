#include "Platform/Linux/X11ClipboardRead.h"

#include <QSet>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <xcb/xcb.h>

#include "Platform/Linux/XcbSession.h"

namespace Platform::Linux {

namespace {

// What the clipboard's owner sends is another program's: bounded in kinds
// and size.
constexpr qsizetype kMaxTargets = 32;
constexpr qsizetype kMaxBytes = 64 * 1024 * 1024;

// The text targets, best first: one of them is fetched as the text.
const QList<QByteArray>& textTargets() {
    static const QList<QByteArray> names = {"text/plain;charset=utf-8", "UTF8_STRING", "text/plain", "STRING"};
    return names;
}

bool isProtocolOrText(const QByteArray& name) {
    static const QSet<QByteArray> names = {"TARGETS",          "MULTIPLE",        "TIMESTAMP", "SAVE_TARGETS", "DELETE",
                                           "INSERT_SELECTION", "INSERT_PROPERTY", "TEXT",      "COMPOUND_TEXT"};
    return names.contains(name) || textTargets().contains(name);
}

using Clock = std::chrono::steady_clock;

// One read of the clipboard through a window of its own on its own
// connection, every wait bounded by the one end.
class Reader {
public:
    enum class Outcome { data, refused, late };

    Reader(xcb_connection_t* c, xcb_window_t window, Clock::time_point end)
        : m_c(c), m_window(window), m_end(end), m_selection(internAtom(c, "CLIPBOARD")),
          m_property(internAtom(c, "ZEPHLET_CLIPBOARD_READ")), m_incr(internAtom(c, "INCR")) {}

    xcb_atom_t selection() const { return m_selection; }

    Outcome convert(xcb_atom_t target, QByteArray& out) {
        xcb_convert_selection(m_c, m_window, m_selection, target, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        xcb_generic_event_t* event = wait([&](xcb_generic_event_t* e) {
            if ((e->response_type & 0x7F) != XCB_SELECTION_NOTIFY) return false;
            const auto* n = reinterpret_cast<xcb_selection_notify_event_t*>(e);
            return n->requestor == m_window && n->selection == m_selection && n->target == target;
        });
        if (!event) return Outcome::late;
        const xcb_atom_t property = reinterpret_cast<xcb_selection_notify_event_t*>(event)->property;
        std::free(event);
        if (property == XCB_NONE) return Outcome::refused;
        std::optional<std::pair<xcb_atom_t, QByteArray>> got = take();
        if (!got) return Outcome::refused;
        if (got->first != m_incr) {
            out = std::move(got->second);
            return Outcome::data;
        }
        // Sent in pieces: deleting the announcement asked for the first;
        // an empty piece ends it.
        out.clear();
        for (;;) {
            xcb_generic_event_t* notice = wait([&](xcb_generic_event_t* e) {
                if ((e->response_type & 0x7F) != XCB_PROPERTY_NOTIFY) return false;
                const auto* n = reinterpret_cast<xcb_property_notify_event_t*>(e);
                return n->window == m_window && n->atom == m_property && n->state == XCB_PROPERTY_NEW_VALUE;
            });
            if (!notice) return Outcome::late;
            std::free(notice);
            std::optional<std::pair<xcb_atom_t, QByteArray>> piece = take();
            if (!piece) return Outcome::refused;
            if (piece->second.isEmpty()) return Outcome::data;
            out.append(piece->second);
            if (out.size() > kMaxBytes) return Outcome::refused;
        }
    }

private:
    // The next event `wanted` accepts, or null once the end has passed.
    template <typename F>
    xcb_generic_event_t* wait(F wanted) {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_c)) {
                if (wanted(event)) return event;
                std::free(event);
            }
            if (xcb_connection_has_error(m_c)) return nullptr;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_end - Clock::now()).count();
            if (left <= 0) return nullptr;
            pollfd fd{xcb_get_file_descriptor(m_c), POLLIN, 0};
            ::poll(&fd, 1, int(left));
        }
    }

    // The property's type and data, deleted once read (the X server
    // answers this, never the owner).
    std::optional<std::pair<xcb_atom_t, QByteArray>> take() {
        QByteArray data;
        xcb_atom_t type = XCB_NONE;
        std::uint32_t offset = 0; // in 32-bit units
        for (;;) {
            xcb_get_property_reply_t* reply = xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 0, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, offset, 1u << 20),
                nullptr);
            if (!reply) return std::nullopt;
            type = reply->type;
            const int length = xcb_get_property_value_length(reply);
            data.append(static_cast<const char*>(xcb_get_property_value(reply)), length);
            const std::uint32_t after = reply->bytes_after;
            std::free(reply);
            offset += std::uint32_t(length) / 4;
            if (data.size() > kMaxBytes) return std::nullopt;
            if (after == 0 || length == 0) break;
        }
        xcb_delete_property(m_c, m_window, m_property);
        xcb_flush(m_c);
        return std::pair{type, data};
    }

    xcb_connection_t* m_c;
    xcb_window_t m_window;
    Clock::time_point m_end;
    xcb_atom_t m_selection;
    xcb_atom_t m_property;
    xcb_atom_t m_incr;
};

QByteArray atomName(xcb_connection_t* c, xcb_get_atom_name_cookie_t cookie) {
    xcb_get_atom_name_reply_t* reply = xcb_get_atom_name_reply(c, cookie, nullptr);
    if (!reply) return {};
    QByteArray name(xcb_get_atom_name_name(reply), xcb_get_atom_name_name_length(reply));
    std::free(reply);
    return name;
}

} // namespace

QList<std::pair<QByteArray, QString>> clipboardTargets(const QList<QByteArray>& offered) {
    QList<std::pair<QByteArray, QString>> out;
    for (const QByteArray& text : textTargets()) {
        if (offered.contains(text)) {
            out.append({text, kPlainTextType});
            break;
        }
    }
    for (const QByteArray& name : offered) {
        if (out.size() >= kMaxTargets) break;
        if (name.isEmpty() || isProtocolOrText(name)) continue;
        if (std::any_of(out.cbegin(), out.cend(), [&](const auto& kept) { return kept.first == name; })) continue;
        out.append({name, QString::fromLatin1(name)});
    }
    return out;
}

QByteArray keptData(const QByteArray& target, const QByteArray& data) {
    if (target == "STRING") return QString::fromLatin1(data).toUtf8();
    return data;
}

std::optional<PasteboardItems> readX11Clipboard(double deadline) {
    const Clock::time_point end =
        Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(deadline));
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(xcb_connect(nullptr, nullptr),
                                                                              xcb_disconnect);
    xcb_connection_t* c = connection.get();
    if (!c || xcb_connection_has_error(c)) return std::nullopt;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return std::nullopt;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_EVENT_MASK, &events);
    Reader reader(c, window, end);

    xcb_get_selection_owner_reply_t* owner =
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, reader.selection()), nullptr);
    const bool owned = owner && owner->owner != XCB_NONE;
    std::free(owner);
    if (!owned) return PasteboardItems{};

    QByteArray list;
    switch (reader.convert(internAtom(c, "TARGETS"), list)) {
    case Reader::Outcome::late: return std::nullopt;
    case Reader::Outcome::refused: return PasteboardItems{};
    case Reader::Outcome::data: break;
    }
    const qsizetype count = std::min<qsizetype>(list.size() / qsizetype(sizeof(xcb_atom_t)), 4 * kMaxTargets);
    QList<xcb_atom_t> atoms;
    QList<xcb_get_atom_name_cookie_t> cookies;
    for (qsizetype i = 0; i < count; ++i) {
        xcb_atom_t atom = XCB_NONE;
        std::memcpy(&atom, list.constData() + i * qsizetype(sizeof(xcb_atom_t)), sizeof atom);
        atoms.append(atom);
        cookies.append(xcb_get_atom_name(c, atom));
    }
    QList<QByteArray> names;
    for (const xcb_get_atom_name_cookie_t& cookie : cookies)
        names.append(atomName(c, cookie));

    PasteboardContents contents;
    for (const auto& [name, type] : clipboardTargets(names)) {
        QByteArray data;
        switch (reader.convert(atoms.at(names.indexOf(name)), data)) {
        case Reader::Outcome::late: return std::nullopt;
        case Reader::Outcome::refused: break;
        case Reader::Outcome::data: contents.insert(type, keptData(name, data)); break;
        }
    }
    xcb_destroy_window(c, window);
    if (contents.isEmpty()) return PasteboardItems{};
    return PasteboardItems{contents};
}

} // namespace Platform::Linux
