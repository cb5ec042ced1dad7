#pragma once

#include <cstdint>
#include <optional>

#include "Platform/KeyEvent.h"
#include "Platform/Linux/XkbKeymap.h"

// Conversion between X11's keys and modifiers and the program's. Pure
// functions of keysyms and modifier masks; the keyboard map that turns
// keysyms into the server's key codes is XcbKeyboardMap's.
//
// The program's modifiers map onto the PC keyboard as the hot-key texts
// show them: control is Ctrl, option is Alt (Mod1), command is Super
// (Mod4), shift is Shift.
namespace Platform::Linux::X11Keys {

// X11 modifier mask bits.
inline constexpr std::uint16_t shiftMask = 1;
inline constexpr std::uint16_t lockMask = 2;
inline constexpr std::uint16_t controlMask = 4;
inline constexpr std::uint16_t mod1Mask = 8;
inline constexpr std::uint16_t mod4Mask = 64;

// The program's key code of a keysym (either case of a letter), or none
// for a keysym the program has no code for.
std::optional<std::uint16_t> keyCodeForKeysym(std::uint32_t keysym);
// The program's key code of a key by its place on a PC keyboard (the
// server's key code of an evdev keyboard), for keys of other layouts whose
// symbols the program has no code for; none off the main block.
std::optional<std::uint16_t> keyCodeForPosition(std::uint8_t xKeyCode);
// The server's key code (of an evdev keyboard) at the place of the
// program's key code on the main block; none off it.
std::optional<std::uint8_t> positionForKeyCode(std::uint16_t keyCode);
// The keysym the program's key code stands for (letters in lower case).
std::optional<std::uint32_t> keysymForKeyCode(std::uint16_t keyCode);

// Hot-key modifier bits (HotKeyModifiers) to an X modifier mask; none when
// a bit has no X counterpart (the fn layer).
std::optional<std::uint16_t> maskForHotKeyModifiers(std::uint32_t modifiers);
// An X modifier mask (Lock and Num Lock ignored) to hot-key modifier bits.
std::uint32_t hotKeyModifiersForMask(std::uint16_t mask);
// An X modifier mask to key-event flags (KeyFlags); the arrow and
// navigation keys add the function flag as the program expects.
std::uint64_t flagsForMask(std::uint16_t mask, std::uint16_t keyCode);
// Key-event flags to the modifier keysyms to hold (left-hand keys).
struct ModifierKeys {
    bool shift = false, control = false, alt = false, super = false;
};
ModifierKeys modifierKeysForFlags(std::uint64_t flags);
// Whether the keysym is a modifier key (Shift, Control, Alt, Super, Meta,
// Hyper, ISO level shifts, Caps and Num Lock).
bool isModifierKeysym(std::uint32_t keysym);

// The characters a keysym types (UTF-16), empty for keys that type none.
KeyText charactersForKeysym(std::uint32_t keysym);

// The key event of an X key typed in a core state, from what the keyboard
// map says it types there: its characters are the state's group and level
// (a second layout's letters, AltGr's), its key code that of the first
// group's symbol or else of its place, and it keeps the X key and state so
// that it can be posted again as typed.
KeyEvent keyEventFor(const XkbKeymap::Typed& typed, std::uint8_t xKey, std::uint16_t state);

} // namespace Platform::Linux::X11Keys
