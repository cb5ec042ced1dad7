#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "Zephlet/PasteBox/PasteBox.h"

namespace PasteBox {

// Whether a key pressed in the box belongs to the chat application: an at
// sign (a mention), a paste of no text (an image), or a shortcut the box
// does not edit with. Nothing: the key stays in the box. `flags` are the
// modifiers as KeyRouting::shortcutFlags reads them (Ctrl is the command
// flag, so Ctrl+V is the paste here).
std::optional<Handoff> handoff(int keyCode, const std::optional<QString>& characters, std::uint64_t flags,
                               bool pasteboardHasText);

} // namespace PasteBox
