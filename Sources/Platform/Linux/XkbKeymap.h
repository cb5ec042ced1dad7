#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

struct xkb_context;
struct xkb_keymap;
struct xkb_state;

namespace Platform::Linux {

// A keyboard map with all its layout groups and shift levels, as XKB
// describes it: what a key types in a given modifier and group state, and
// which key and modifiers type a symbol. Key codes are the server's.
// Core X events carry the modifiers in bits 0-7 of their state and the
// layout group in bits 13-14; `state` below is that word.
// Safe to use from any thread.
class XkbKeymap {
public:
    // The keymap of the server's core keyboard; null when the server or
    // the connection has no XKB.
    static std::unique_ptr<XkbKeymap> fromServer(xcb_connection_t* connection);
    // A keymap made from layout names ("us", "de", "us,ru"), as setxkbmap
    // would; null when the names are unknown.
    static std::unique_ptr<XkbKeymap> fromNames(const char* layouts, const char* variants = "",
                                                const char* options = "");
    ~XkbKeymap();
    XkbKeymap(const XkbKeymap&) = delete;
    XkbKeymap& operator=(const XkbKeymap&) = delete;

    // The layout group of a core state word.
    static int groupOf(std::uint16_t state) { return (state >> 13) & 3; }
    // A core state word of modifiers and a group.
    static std::uint16_t stateWord(std::uint16_t modifiers, int group) {
        return std::uint16_t((modifiers & 0xFF) | ((group & 3) << 13));
    }

    struct Typed {
        std::uint32_t keysym = 0;      // what the key types in the state
        std::uint32_t groupBase = 0;   // the key's first level in the state's group
        std::uint32_t firstGroup = 0;  // the key's first level in the first group
    };
    Typed typed(std::uint8_t xKey, std::uint16_t state) const;

    // The key and modifiers (a core mask) that type the keysym in the group,
    // preferring the fewest modifiers; none when no key of the group has it.
    struct Stroke {
        std::uint8_t xKey = 0;
        std::uint16_t modifiers = 0;
    };
    std::optional<Stroke> strokeFor(std::uint32_t keysym, int group) const;
    int groupCount() const;

private:
    XkbKeymap(xkb_context* context, xkb_keymap* keymap);

    xkb_context* m_context;
    xkb_keymap* m_keymap;
    mutable std::mutex m_lock;
    xkb_state* m_scratch; // guarded by m_lock
};

} // namespace Platform::Linux
