#include "Platform/Linux/XcbKeyboardMap.h"

#include "Platform/Linux/XcbSession.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xcb_keysyms.h>
#include "Platform/Linux/XcbXkb.h"

#include <memory>

#include <cstdlib>

#define XK_MISCELLANY
#include <X11/keysymdef.h>

namespace Platform::Linux {

XcbKeyboardMap::XcbKeyboardMap(xcb_connection_t* connection) : m_connection(connection) { refresh(); }

namespace {

// Reads the map again when the server says it changed. Runs before the
// other filters' handling of the same event, since it is installed first.
class MapWatch final : public QAbstractNativeEventFilter {
public:
    explicit MapWatch(XcbKeyboardMap* map) : m_map(map) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t") return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) == XCB_MAPPING_NOTIFY || m_map->isMapChange(event)) m_map->refresh();
        return false;
    }

private:
    XcbKeyboardMap* m_map;
};

} // namespace

XcbKeyboardMap* XcbKeyboardMap::ofQtConnection() {
    static xcb_connection_t* connection = nullptr;
    static std::unique_ptr<XcbKeyboardMap> map;
    static std::unique_ptr<MapWatch> watch;
    xcb_connection_t* now = qtXcbConnection();
    if (!now) return nullptr;
    if (now != connection) {
        if (watch) QCoreApplication::instance()->removeNativeEventFilter(watch.get());
        connection = now;
        map = std::make_unique<XcbKeyboardMap>(now);
        watch = std::make_unique<MapWatch>(map.get());
        QCoreApplication::instance()->installNativeEventFilter(watch.get());
    }
    return map.get();
}

XcbKeyboardMap::~XcbKeyboardMap() {
    if (m_symbols) xcb_key_symbols_free(m_symbols);
}

void XcbKeyboardMap::refresh() {
    std::lock_guard lock(m_lock);
    if (m_symbols) xcb_key_symbols_free(m_symbols);
    m_symbols = m_connection ? xcb_key_symbols_alloc(m_connection) : nullptr;
    // The key symbols are fetched on their first use: fetch them now, so
    // the map is the one in force at this notice, not at some later key
    // (a tool that borrows a spare key puts it back right after typing).
    if (m_symbols) xcb_key_symbols_get_keysym(m_symbols, xcb_get_setup(m_connection)->min_keycode, 0);
    m_xkb = XkbKeymap::fromServer(m_connection);
    const xcb_query_extension_reply_t* xkb = m_xkb ? xcb_get_extension_data(m_connection, &xcb_xkb_id) : nullptr;
    m_xkbEvent = xkb && xkb->present ? xkb->first_event : 0;
    readModifiers();
}

void XcbKeyboardMap::readModifiers() {
    m_numLock = 0;
    m_modifierKeys.clear();
    if (!m_connection || !m_symbols) return;
    xcb_get_modifier_mapping_reply_t* reply =
        xcb_get_modifier_mapping_reply(m_connection, xcb_get_modifier_mapping(m_connection), nullptr);
    if (!reply) return;
    const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(reply);
    const int perModifier = reply->keycodes_per_modifier;
    const int length = xcb_get_modifier_mapping_keycodes_length(reply);
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int k = 0; k < perModifier; ++k) {
            const int at = modifier * perModifier + k;
            if (at >= length || codes[at] == 0) continue;
            const std::uint16_t bit = std::uint16_t(1u << modifier);
            if (xcb_key_symbols_get_keysym(m_symbols, codes[at], 0) == XK_Num_Lock) m_numLock = bit;
            if (modifier != 1) m_modifierKeys.push_back(ModifierKey{codes[at], bit});
        }
    }
    free(reply);
    // Num Lock toggles like Caps Lock: no key to hold or let go.
    if (m_numLock)
        std::erase_if(m_modifierKeys, [this](const ModifierKey& m) { return m.mask == m_numLock; });
}

bool XcbKeyboardMap::isMapChange(const xcb_generic_event_t* event) const {
    std::lock_guard lock(m_lock);
    if (!m_xkbEvent || (event->response_type & 0x7F) != m_xkbEvent) return false;
    // The XKB event's own type follows the response type.
    const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t*>(event)[1];
    return xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY || xkbType == XCB_XKB_MAP_NOTIFY;
}

void XcbKeyboardMap::keysChangedBy(const xcb_generic_event_t* event, std::uint8_t xkbEvent,
                                   std::set<std::uint8_t>& keys) {
    auto range = [&](unsigned first, unsigned count) {
        for (unsigned k = first; k < first + count && k < 256; ++k)
            keys.insert(std::uint8_t(k));
    };
    const std::uint8_t type = event->response_type & 0x7F;
    if (type == XCB_MAPPING_NOTIFY) {
        const auto* notice = reinterpret_cast<const xcb_mapping_notify_event_t*>(event);
        if (notice->request == XCB_MAPPING_KEYBOARD)
            range(notice->first_keycode, notice->count);
        else if (notice->request == XCB_MAPPING_MODIFIER)
            range(0, 256);
        return;
    }
    if (!xkbEvent || type != xkbEvent) return;
    const std::uint8_t xkbType = reinterpret_cast<const std::uint8_t*>(event)[1];
    if (xkbType == XCB_XKB_NEW_KEYBOARD_NOTIFY) {
        range(0, 256);
    } else if (xkbType == XCB_XKB_MAP_NOTIFY) {
        const auto* notice = reinterpret_cast<const xcb_xkb_map_notify_event_t*>(event);
        // New key types can change what any key types.
        if (notice->nTypes > 0) return range(0, 256);
        range(notice->firstKeySym, notice->nKeySyms);
        range(notice->firstKeyAct, notice->nKeyActs);
        range(notice->firstKeyBehavior, notice->nKeyBehavior);
        range(notice->firstKeyExplicit, notice->nKeyExplicit);
        range(notice->firstModMapKey, notice->nModMapKeys);
        range(notice->firstVModMapKey, notice->nVModMapKeys);
    }
}

void XcbKeyboardMap::keysChangedBy(const xcb_generic_event_t* event, std::set<std::uint8_t>& keys) const {
    std::uint8_t xkbEvent = 0;
    {
        std::lock_guard lock(m_lock);
        xkbEvent = m_xkbEvent;
    }
    keysChangedBy(event, xkbEvent, keys);
}

XkbKeymap::Typed XcbKeyboardMap::typed(std::uint8_t keyCode, std::uint16_t state) const {
    std::lock_guard lock(m_lock);
    if (m_xkb) return m_xkb->typed(keyCode, state);
    XkbKeymap::Typed out;
    if (!m_symbols) return out;
    // The core map: two columns (plain, shifted) per group.
    const int group = XkbKeymap::groupOf(state);
    out.firstGroup = xcb_key_symbols_get_keysym(m_symbols, keyCode, 0);
    out.groupBase = xcb_key_symbols_get_keysym(m_symbols, keyCode, group * 2);
    if (!out.groupBase) out.groupBase = out.firstGroup;
    out.keysym = (state & 1) ? xcb_key_symbols_get_keysym(m_symbols, keyCode, group * 2 + 1) : out.groupBase;
    if (!out.keysym) out.keysym = out.groupBase;
    return out;
}

std::uint32_t XcbKeyboardMap::keysym(std::uint8_t keyCode, int column) const {
    std::lock_guard lock(m_lock);
    return m_symbols ? xcb_key_symbols_get_keysym(m_symbols, keyCode, column) : 0;
}

std::optional<std::uint8_t> XcbKeyboardMap::keyCode(std::uint32_t keysym) const {
    std::lock_guard lock(m_lock);
    if (!m_symbols) return std::nullopt;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, keysym);
    if (!codes) return std::nullopt;
    std::optional<std::uint8_t> out;
    for (xcb_keycode_t* c = codes; *c != XCB_NO_SYMBOL; ++c) {
        if (xcb_key_symbols_get_keysym(m_symbols, *c, 0) == keysym) {
            out = *c;
            break;
        }
        if (!out) out = *c;
    }
    free(codes);
    return out;
}

std::uint16_t XcbKeyboardMap::numLockMask() const {
    std::lock_guard lock(m_lock);
    return m_numLock;
}

std::vector<XcbKeyboardMap::ModifierKey> XcbKeyboardMap::modifierKeys() const {
    std::lock_guard lock(m_lock);
    return m_modifierKeys;
}

} // namespace Platform::Linux
