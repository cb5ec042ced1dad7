#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "Platform/Linux/XkbKeymap.h"

struct _XCBKeySymbols;

namespace Platform::Linux {

// The server's keyboard map as one connection sees it: keysyms of key
// codes, key codes of keysyms, the Num Lock modifier and the modifier keys,
// and what a key types in a modifier and layout-group state (XKB's map,
// every group and level; without XKB the core map's columns). Refreshed
// when the map changes (a MappingNotify, or XKB's new-keyboard and map
// notices, on that connection: a connection that uses XKB gets no
// MappingNotify for a new layout). Safe to use from any thread.
class XcbKeyboardMap {
public:
    explicit XcbKeyboardMap(xcb_connection_t* connection);
    // The map of Qt's connection, made on first use and kept current by a
    // native event filter; null without X11. Main thread.
    static XcbKeyboardMap* ofQtConnection();
    ~XcbKeyboardMap();
    XcbKeyboardMap(const XcbKeyboardMap&) = delete;
    XcbKeyboardMap& operator=(const XcbKeyboardMap&) = delete;

    // Reads the map again (after a MappingNotify).
    void refresh();
    // The keysym at a column of a key: 0 unshifted, 1 shifted.
    std::uint32_t keysym(std::uint8_t keyCode, int column = 0) const;
    // The key that types the keysym without shift when there is one, else
    // any key that has it.
    std::optional<std::uint8_t> keyCode(std::uint32_t keysym) const;
    // What the key types in a core state word (modifiers, and the group in
    // bits 13-14).
    XkbKeymap::Typed typed(std::uint8_t keyCode, std::uint16_t state) const;
    // Whether the event is one of XKB's notices that the map changed.
    bool isMapChange(const xcb_generic_event_t* event) const;
    // Adds the keys whose meaning a map-change event (a MappingNotify, or
    // XKB's notices whose first event code is `xkbEvent`) changed: the
    // keys it names, or every key for a new keyboard or modifier map.
    static void keysChangedBy(const xcb_generic_event_t* event, std::uint8_t xkbEvent, std::set<std::uint8_t>& keys);
    void keysChangedBy(const xcb_generic_event_t* event, std::set<std::uint8_t>& keys) const;
    // The modifier mask of Num Lock (0 when no key has it).
    std::uint16_t numLockMask() const;
    // The keys bound to the modifiers other than the locks (Shift, Control,
    // Mod1 (Alt), Mod4 (Super), Mod5 (AltGr's level three), ...), and each
    // one's mask bit.
    struct ModifierKey {
        std::uint8_t keyCode = 0;
        std::uint16_t mask = 0;
    };
    std::vector<ModifierKey> modifierKeys() const;

private:
    void readModifiers();

    xcb_connection_t* m_connection;
    mutable std::mutex m_lock;
    _XCBKeySymbols* m_symbols = nullptr;
    std::unique_ptr<XkbKeymap> m_xkb;
    std::uint8_t m_xkbEvent = 0; // XKB's first event code; 0 without XKB
    std::uint16_t m_numLock = 0;
    std::vector<ModifierKey> m_modifierKeys;
};

} // namespace Platform::Linux
