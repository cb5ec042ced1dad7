#include "PasteBoxKeys.h"

#include <algorithm>
#include <initializer_list>

#include "Platform/KeyEvent.h"

namespace PasteBox {

namespace {

bool among(int keyCode, std::initializer_list<int> codes) {
    return std::find(codes.begin(), codes.end(), keyCode) != codes.end();
}

} // namespace

std::optional<Handoff> handoff(int keyCode, const std::optional<QString>& characters, std::uint64_t flags,
                               bool pasteboardHasText) {
    const bool command = flags & Platform::KeyFlags::command;
    const bool control = flags & Platform::KeyFlags::control;
    const bool option = flags & Platform::KeyFlags::option;
    constexpr int v = 9;
    if (command) {
        if (control) return Handoff::otherShortcut;
        if (keyCode == v && !option) return pasteboardHasText ? std::nullopt : std::optional(Handoff::pasteMedia);
        // Select all, undo, cut, copy and the editing keys work in the box,
        // Ctrl with Home, End, Page Up and Page Down too (the text's start
        // and end here).
        if (among(keyCode, {0, 6, 7, 8, 36, 49, 51, 76, 115, 116, 117, 119, 121, 123, 124, 125, 126}))
            return std::nullopt;
        return Handoff::otherShortcut;
    }
    if (control) {
        // The text-editing control keys (line start and end, kill, ...).
        if (among(keyCode, {0, 2, 3, 4, 11, 14, 16, 17, 31, 35, 36, 40, 45, 49, 51, 76, 117, 123, 124, 125, 126}))
            return std::nullopt;
        return Handoff::otherShortcut;
    }
    if (characters && (*characters == QStringLiteral("@") || *characters == QString(QChar(0xFF20))))
        return Handoff::mention;
    return std::nullopt;
}

} // namespace PasteBox
