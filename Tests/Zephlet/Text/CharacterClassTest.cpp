/*
 * Pins down how the Text helpers sort characters into classes and whether a text holds anything
 * visible. One table puts each character through all the class tests together, because classes
 * overlap: full-width ７ is both a number and CJK, and the ideographic space is both white space
 * and CJK. TextRecognizer::isCJK is held to the same column as Text::isCJK, so the two cannot
 * drift apart unnoticed.
 */
#include "Zephlet/Text/CharacterClass.h"

#include <gtest/gtest.h>

#include "Zephlet/Text/TextRecognizer.h"

namespace {

QString u(const char* text) { return QString::fromUtf8(text); }

TEST(CharacterClassTest, ClassesOfCharacters) {
    // The flags are positional, so a new one must be added to each row in the same place.
    struct Case {
        const char* c;
        bool letter, number, white, cjk, asciiLetter, asciiDigit;
    };
    // An e with a combining accent is two code units but still one letter, and ½ is a number
    // without being a digit. An empty string belongs to no class.
    const QList<Case> cases = {
        {"a", true, false, false, false, true, false},
        {"Z", true, false, false, false, true, false},
        {"é", true, false, false, false, false, false},
        {"e\u0301", true, false, false, false, false, false}, // a base letter with its mark
        {"7", false, true, false, false, false, true},
        {"٣", false, true, false, false, false, false}, // an Arabic-Indic digit
        {"½", false, true, false, false, false, false},
        {"７", false, true, false, true, false, false}, // full-width: a number and CJK
        {"中", true, false, false, true, false, false},
        {"の", true, false, false, true, false, false},
        {"한", true, false, false, false, false, false}, // Hangul is not CJK
        {"。", false, false, false, true, false, false},
        {" ", false, false, true, false, false, false},
        {"\u3000", false, false, true, true, false, false}, // the ideographic space
        {"\n", false, false, true, false, false, false},
        {"\u00A0", false, false, true, false, false, false},
        {"-", false, false, false, false, false, false},
        {"", false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const QString s = u(c.c);
        EXPECT_EQ(Text::isLetter(s), c.letter) << c.c;
        EXPECT_EQ(Text::isNumber(s), c.number) << c.c;
        EXPECT_EQ(Text::isWhiteSpace(s), c.white) << c.c;
        EXPECT_EQ(Text::isCJK(s), c.cjk) << c.c;
        EXPECT_EQ(TextRecognizer::isCJK(s), c.cjk) << c.c; // the same test
        EXPECT_EQ(Text::isAsciiLetter(s), c.asciiLetter) << c.c;
        EXPECT_EQ(Text::isAsciiDigit(s), c.asciiDigit) << c.c;
    }
    // Blank is narrower than white space: the line feed is white space in the table above but not
    // blank.
    EXPECT_TRUE(Text::isBlank(U'\t'));
    EXPECT_FALSE(Text::isBlank(U'\n'));
    // A lone jamo is Hangul but not a syllable; 한 is both.
    EXPECT_TRUE(Text::holdsHangul(u("ㄱ")));
    EXPECT_FALSE(Text::holdsHangulSyllable(u("ㄱ")));
    EXPECT_TRUE(Text::holdsHangulSyllable(u("한")));
    EXPECT_TRUE(Text::holdsNumber(u("abc3")));
    EXPECT_FALSE(Text::holdsLetter(u("12 ·")));
}

TEST(CharacterClassTest, InvisibleTextHoldsNothingVisible) {
    const QList<std::pair<const char*, bool>> cases = {
        {"", false},
        {" \t\n\u3000", false},
        {"\u200B\u200C\u200D\u2060\uFEFF\u00AD", false}, // zero-width, joiners, BOM, soft hyphen
        {"\u3164\u115F", false},                           // Hangul fillers
        {"\u202E\u200F", false},                           // direction controls
        {"\u200Ba", true},
        {"\u2764\uFE0F", true}, // a heart with its emoji selector
        {"\U0001F44D", true},
        {"\u00A0.", true},
    };
    for (const auto& [text, visible] : cases) EXPECT_EQ(Text::holdsVisible(u(text)), visible) << text;
}

} // namespace
