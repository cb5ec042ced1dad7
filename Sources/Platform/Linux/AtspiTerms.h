#pragma once

#include <QString>

#include <optional>

#include "Platform/Accessibility.h"

// What AT-SPI answers, in the program's terms. Pure functions, so that
// their rules are tested without a desktop.
namespace Platform::Linux::AtspiTerms {

// AT-SPI counts offsets in Unicode characters; the program in UTF-16
// units. Offsets past the end are clamped to it.
qint64 utf16Offset(const QString& text, qint64 characterOffset);
qint64 characterOffset(const QString& text, qint64 utf16Offset);
// The same for a range.
AXRange utf16Range(const QString& text, qint64 startCharacter, qint64 endCharacter);
struct CharacterRange {
    qint64 start = 0;
    qint64 end = 0;
    bool operator==(const CharacterRange&) const = default;
};
CharacterRange characterRange(const QString& text, const AXRange& range);

// The program's role name for an AT-SPI role (AtspiRole's value) and
// whether the element is single- or multi-line.
struct RoleFacts {
    int role = 0;
    bool singleLine = false;
    bool multiLine = false;
    bool editable = false;
};
QString roleName(const RoleFacts& facts);
// Whether an AT-SPI role is a password field.
bool isPasswordRole(int role);
// Whether an AT-SPI role is a top-level window of an application.
bool isWindowRole(int role);

// The caret's rectangle from the extents AT-SPI gave for the character at
// the caret and the one before it (x, y, width, height, screen pixels).
// At the end of the text an application answers nothing for the caret's
// own offset, or a rectangle without height: the caret then stands right
// after the character before it. Empty when neither helps.
struct PixelRect {
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const PixelRect&) const = default;
};
std::optional<PixelRect> caretRect(const std::optional<PixelRect>& atCaret, const std::optional<PixelRect>& before);

} // namespace Platform::Linux::AtspiTerms
