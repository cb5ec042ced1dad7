#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "Zephlet/Core/HotKey.h"

class QKeyEvent;

// A key pressed in one of the program's own windows, as the hot-key
// recorder reads it: the program's key code, its modifier flags (control is
// Ctrl, option Alt, command Super, as the desktop's hot keys name them) and
// the characters the key types without modifiers.
namespace RecorderKey {

struct Pressed {
    std::optional<std::uint16_t> keyCode; // none: the program has no code for the key
    std::uint64_t flags = 0;              // Platform::KeyFlags
    std::optional<QString> characters;
};

// On X11 the event's native key code goes through the server's keyboard
// map (the key's first-level symbol); elsewhere Qt's key and text stand in.
Pressed from(const QKeyEvent& event);

// The combination the press makes; none for a key without a program key
// code (never a combination with a made-up code).
std::optional<KeyCombo> combo(const Pressed& pressed);

// Named keys that type nothing (arrows, Home, End, the function keys,
// forward delete) stand for themselves by a character of their own in the
// private-use area, so that they can take part in a combination.
std::optional<QString> functionKeyCharacter(std::uint16_t keyCode);

} // namespace RecorderKey
