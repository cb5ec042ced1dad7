#include "Zephlet/Keys/KeyStream.h"

#include <array>

#include "Platform/KeyEvent.h"

namespace SingleLayer {

namespace {
constexpr std::array<int, 26> kLetterCodes = {0,  11, 8,  2,  14, 3,  5,  4,  34, 38, 40, 37, 46,
                                              45, 31, 35, 12, 15, 1,  17, 32, 9,  13, 7,  16, 6};

constexpr std::array<bool, 128> letterTable() {
    std::array<bool, 128> table{};
    for (int code : kLetterCodes) table[std::size_t(code)] = true;
    return table;
}
constexpr std::array<bool, 128> kIsLetter = letterTable();

// = - ] [ ' : they may belong to a composition but never start one.
bool isCompositionPunctuation(int code) { return code == 24 || code == 27 || code == 30 || code == 33 || code == 39; }

// Modifier keys, Home, Page Up, End, Page Down and the arrows.
bool leavesStreamAlone(int code) {
    return (code >= 54 && code <= 63) || code == 115 || code == 116 || code == 119 || code == 121 ||
           (code >= 123 && code <= 126);
}
} // namespace

bool KeyStream::isLetterCode(int keyCode) { return keyCode >= 0 && keyCode < 128 && kIsLetter[std::size_t(keyCode)]; }

void KeyStream::feed(int keyCode, std::uint64_t flags, bool imeComposes) {
    using namespace Platform::KeyFlags;
    if (!imeComposes) return reset();
    if (flags & (command | control)) return;
    if (isLetterCode(keyCode)) {
        if (flags & option) return reset();
        composing = true;
        ++letters;
        return;
    }
    if (isCompositionPunctuation(keyCode)) {
        if (!composing) reset();
        return;
    }
    if (keyCode == Platform::KeyCode::deleteBackward) {
        if (!composing) return;
        if (--letters <= 0) reset();
        return;
    }
    if (leavesStreamAlone(keyCode)) return;
    reset();
}

} // namespace SingleLayer
