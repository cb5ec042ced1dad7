#include "Platform/Linux/XcbKeyboardMap.h"

#include "Platform/Linux/XcbSession.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>

#include <xcb/xcb_keysyms.h>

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
        if ((event->response_type & 0x7F) == XCB_MAPPING_NOTIFY) m_map->refresh();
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
            // Shift, Control, Mod1 and Mod4: the ones a held key can spoil a
            // synthetic keystroke with.
            if (modifier == 0 || modifier == 2 || modifier == 3 || modifier == 6)
                m_modifierKeys.push_back(ModifierKey{codes[at], bit});
        }
    }
    free(reply);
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
