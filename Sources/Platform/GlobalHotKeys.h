#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace Platform {

// Modifier bits of a global hot key.
namespace HotKeyModifiers {
inline constexpr std::uint32_t command = 256;
inline constexpr std::uint32_t shift = 512;
inline constexpr std::uint32_t option = 2048;
inline constexpr std::uint32_t control = 4096;
// The key sits on the fn layer (only the system's own shortcuts use it).
inline constexpr std::uint32_t function = 131072;
} // namespace HotKeyModifiers

// Key combinations that reach the program whichever application is in
// front, on press and on release.
class GlobalHotKeys {
public:
    enum class Phase { pressed, released };
    // The number and signature given at registration, and what happened.
    using Handler = std::function<void(std::uint32_t signature, std::uint32_t id, Phase phase)>;
    using Registration = std::uint64_t;

    virtual ~GlobalHotKeys() = default;
    // The handler runs on the main thread for every registered hot key;
    // replaces any earlier one.
    virtual void setHandler(Handler handler) = 0;
    // Registers a key code (the program's codes) with modifier bits; nothing
    // when the system refuses (another program holds it, no hot keys here).
    virtual std::optional<Registration> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                                       std::uint32_t signature, std::uint32_t id) = 0;
    virtual void unregisterHotKey(Registration registration) = 0;
    // Whether the key (the program's code) is down right now, read from the
    // keyboard's state rather than from events. Codes above 16 bits, and
    // desktops that cannot tell, answer up.
    virtual bool keyIsDown(std::uint32_t keyCode) {
        (void)keyCode;
        return false;
    }
};

} // namespace Platform
