#include "Zephlet/Text/CharacterClass.h"

#include <QChar>

#include <unicode/uchar.h>

#include "Zephlet/Text/PlatformRegex.h"
#include "Zephlet/Text/Text.h"

namespace Text {

namespace {

// The first scalar of a character; 0 for an empty one (in no class).
char32_t firstScalar(const QString& character) {
    if (character.isEmpty()) return 0;
    const QChar c = character.at(0);
    if (c.isHighSurrogate() && character.size() > 1 && character.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(c, character.at(1));
    return c.isSurrogate() ? 0xFFFD : c.unicode();
}

bool isCJKScalar(char32_t c) {
    return (c >= 0x3000 && c <= 0x303F) || (c >= 0x3040 && c <= 0x30FF) || (c >= 0x3400 && c <= 0x4DBF) ||
           (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);
}

bool isHangulSyllable(char32_t c) { return c >= 0xAC00 && c <= 0xD7AF; }

template <typename Test>
bool anyScalar(const QString& text, Test test) {
    for (const char32_t c : scalars(text))
        if (test(c)) return true;
    return false;
}

template <typename Test>
bool anyCharacter(const QString& text, Test test) {
    for (const Range& r : characterRanges(text))
        if (test(text.mid(r.location, r.length))) return true;
    return false;
}

} // namespace

bool isLetter(char32_t scalar) { return QChar::isLetter(scalar); }
bool isNumber(char32_t scalar) { return QChar::isNumber(scalar); }
bool isWhiteSpace(char32_t scalar) { return PlatformRegex::isWhiteSpace(scalar); }

bool isInvisible(char32_t scalar) {
    return isWhiteSpace(scalar) || u_hasBinaryProperty(UChar32(scalar), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool holdsVisible(const QString& text) {
    // Stops at the first visible scalar: long texts cost nothing here.
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text.at(i).unicode();
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (!isInvisible(scalar)) return true;
    }
    return false;
}

bool isLetter(const QString& character) { return isLetter(firstScalar(character)); }
bool isNumber(const QString& character) { return isNumber(firstScalar(character)); }
bool isLetterOrNumber(const QString& character) {
    const char32_t c = firstScalar(character);
    return isLetter(c) || isNumber(c);
}
bool isWhiteSpace(const QString& character) { return !character.isEmpty() && isWhiteSpace(firstScalar(character)); }
bool isLowercase(const QString& character) { return QChar::isLower(firstScalar(character)); }
bool isPunctuation(const QString& character) { return QChar::isPunct(firstScalar(character)); }

bool isAscii(const QString& character) { return character.size() == 1 && character.at(0).unicode() < 0x80; }
bool isAsciiLetter(const QString& character) {
    if (!isAscii(character)) return false;
    const char16_t c = character.at(0).unicode();
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}
bool isAsciiDigit(const QString& character) {
    return isAscii(character) && character.at(0) >= u'0' && character.at(0) <= u'9';
}

bool isCJK(const QString& character) { return anyScalar(character, isCJKScalar); }
bool holdsHangul(const QString& character) {
    return anyScalar(character, [](char32_t c) {
        return isHangulSyllable(c) || (c >= 0x1100 && c <= 0x11FF) || (c >= 0x3130 && c <= 0x318F);
    });
}
bool holdsHangulSyllable(const QString& character) { return anyScalar(character, isHangulSyllable); }

bool holdsLetter(const QString& text) { return anyCharacter(text, [](const QString& c) { return isLetter(c); }); }
bool holdsNumber(const QString& text) { return anyCharacter(text, [](const QString& c) { return isNumber(c); }); }

} // namespace Text
