#include "Zephlet/Keys/RecorderKey.h"

#include <QKeyEvent>

#include <array>
#include <utility>

#include "Platform/NativeKeys.h"
#include "Zephlet/Keys/KeyRouting.h"

namespace RecorderKey {

namespace {

// The characters of keys whose Qt event may carry no text.
std::optional<QString> specialCharacters(int key) {
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return QStringLiteral("\r");
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return QStringLiteral("\t");
    case Qt::Key_Backspace: return QStringLiteral("\x7f");
    case Qt::Key_Escape: return QStringLiteral("\x1b");
    case Qt::Key_Space: return QStringLiteral(" ");
    default: return std::nullopt;
    }
}

bool hasControl(const QString& text) {
    for (const QChar c : text)
        if (c.category() == QChar::Other_Control) return true;
    return false;
}

// Without the desktop's map: Qt's key is the key's unshifted symbol (upper
// case for letters), and its text what it typed with the modifiers.
QString charactersOfQtKey(const QKeyEvent& event) {
    const int key = event.key();
    if (const auto special = specialCharacters(key)) return *special;
    const QString text = event.text();
    if (!text.isEmpty() && !hasControl(text) && !(event.modifiers() & Qt::ShiftModifier)) return text;
    if (key >= 0x20 && key < 0x110000 && !(key >= 0xd800 && key <= 0xdfff)) {
        const char32_t code = char32_t(key);
        return QString::fromUcs4(&code, 1).toLower();
    }
    return {};
}

} // namespace

std::optional<QString> functionKeyCharacter(std::uint16_t keyCode) {
    static constexpr std::array<std::pair<std::uint16_t, char16_t>, 14> kKeys{{
        {126, 0xF700}, {125, 0xF701}, {123, 0xF702}, {124, 0xF703}, // arrows
        {122, 0xF704}, {120, 0xF705}, {99, 0xF706},  {118, 0xF707}, {96, 0xF708}, // F1-F5
        {117, 0xF728}, {115, 0xF729}, {119, 0xF72B}, {116, 0xF72C}, {121, 0xF72D},
    }};
    for (const auto& [code, character] : kKeys)
        if (code == keyCode) return QString(QChar(character));
    return std::nullopt;
}

Pressed from(const QKeyEvent& event) {
    Pressed out;
    const auto routed = KeyRouting::keyEventFrom(event);
    if (routed) {
        out.keyCode = routed->keyCode;
        out.flags = routed->flags;
    } else {
        // The modifiers still count for a key the program has no code for.
        QKeyEvent bare(QEvent::KeyPress, Qt::Key_A, event.modifiers());
        if (const auto flagsOnly = KeyRouting::keyEventFrom(bare)) out.flags = flagsOnly->flags;
    }
    std::optional<QString> characters;
    if (const auto native = Platform::nativeKey(event.nativeScanCode())) {
        out.keyCode = native->keyCode;
        characters = native->characters;
    } else {
        characters = charactersOfQtKey(event);
    }
    if (characters && characters->isEmpty() && out.keyCode)
        if (const auto function = functionKeyCharacter(*out.keyCode)) characters = function;
    if (characters && characters->isEmpty()) characters.reset();
    out.characters = characters;
    return out;
}

std::optional<KeyCombo> combo(const Pressed& pressed) {
    if (!pressed.keyCode) return std::nullopt;
    return KeyCombo::fromKey(*pressed.keyCode, pressed.flags, pressed.characters);
}

} // namespace RecorderKey
