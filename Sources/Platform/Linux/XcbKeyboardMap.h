#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

struct _XCBKeySymbols;

namespace Platform::Linux {

// The server's keyboard map as one connection sees it: keysyms of key
// codes, key codes of keysyms, the Num Lock modifier and the modifier keys.
// Refreshed when the map changes (a MappingNotify on that connection).
// Safe to use from any thread.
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
    // The modifier mask of Num Lock (0 when no key has it).
    std::uint16_t numLockMask() const;
    // The keys bound to the modifiers Shift, Control, Mod1 (Alt) and Mod4
    // (Super), and each one's mask bit.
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
    std::uint16_t m_numLock = 0;
    std::vector<ModifierKey> m_modifierKeys;
};

} // namespace Platform::Linux
