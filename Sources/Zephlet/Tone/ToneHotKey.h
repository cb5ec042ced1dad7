#pragma once

#include <optional>

#include "Zephlet/Core/HotKey.h"

class Prefs;

// The next-tone hot key's rules.
namespace ToneHotKey {

// The next-tone combination whose last registration failed; none after a
// registration succeeded. Process-wide, main thread; the settings window
// reads it to explain why the key does not work.
std::optional<KeyCombo>& failed();

// Whether the combination equals one of the program's other hot keys
// (input bar, screen translation, watch, voice; stored combinations,
// enabled or not): key code and modifier bits, not the key's character.
bool clashes(const KeyCombo& combo, const Prefs& prefs);

} // namespace ToneHotKey
