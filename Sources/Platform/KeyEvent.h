#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace Platform {

// The program's key codes are the virtual key codes of an ANSI keyboard
// (A is 0, Return 36, Space 49, Escape 53, the arrows 123 to 126). Each
// platform converts its own codes at the edge.
namespace KeyCode {
inline constexpr std::uint16_t a = 0;
inline constexpr std::uint16_t s = 1;
inline constexpr std::uint16_t c = 8;
inline constexpr std::uint16_t v = 9;
inline constexpr std::uint16_t returnKey = 36;
inline constexpr std::uint16_t tab = 48;
inline constexpr std::uint16_t space = 49;
inline constexpr std::uint16_t deleteBackward = 51;
inline constexpr std::uint16_t escape = 53;
inline constexpr std::uint16_t keypadEnter = 76;
inline constexpr std::uint16_t deleteForward = 117;
inline constexpr std::uint16_t left = 123;
inline constexpr std::uint16_t right = 124;
inline constexpr std::uint16_t down = 125;
inline constexpr std::uint16_t up = 126;
} // namespace KeyCode

// Modifier flags of a key event, in the program's bits.
namespace KeyFlags {
inline constexpr std::uint64_t capsLock = 0x10000;
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
// The key sits on the secondary (fn) layer: arrows, Home/End, function keys.
inline constexpr std::uint64_t function = 0x800000;
} // namespace KeyFlags

// A short run of UTF-16 units kept inline, so that copying a key event
// never allocates (the key tap copies events while the system waits).
class KeyText {
public:
    static constexpr int capacity = 8;

    KeyText() = default;
    // Keeps at most `capacity` units of `text`.
    static KeyText from(const QString& text);
    QString toString() const { return QString(reinterpret_cast<const QChar*>(m_units.data()), m_size); }
    int size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }
    char16_t operator[](int i) const { return m_units[std::size_t(i)]; }
    bool operator==(const KeyText& other) const;

private:
    std::array<char16_t, capacity> m_units{};
    int m_size = 0;
};

// One key event as the event tap sees it and as the program posts it.
struct KeyEvent {
    enum class Type : std::uint8_t { keyDown, keyUp };

    Type type = Type::keyDown;
    std::uint16_t keyCode = 0;
    std::uint64_t flags = 0; // KeyFlags
    KeyText characters;
    KeyText charactersIgnoringModifiers;
    bool isRepeat = false;
    // The event source's user-data field: the program's own events carry
    // its tag here.
    std::int64_t userData = 0;
    // The process that posted the event (0 for the keyboard itself) and the
    // process it is addressed to (0 when unknown).
    std::int64_t sourcePid = 0;
    std::int32_t targetPid = 0;
    // The key as the desktop reported it, so that posting it again types
    // what the user typed on any layout: the platform's own key code and
    // its modifier and layout-group state (X11: the server's key code and
    // the core state word). nativeKey 0: a key the program made up, posted
    // from its key code and flags.
    std::uint32_t nativeKey = 0;
    std::uint32_t nativeState = 0;

    bool has(std::uint64_t flag) const { return (flags & flag) != 0; }
    bool operator==(const KeyEvent&) const = default;
};

} // namespace Platform
