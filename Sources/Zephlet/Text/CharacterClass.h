#pragma once

#include <QString>

// The character classes the text tools share: letter, number, white space,
// blank, ASCII letter and digit, CJK. A character (grapheme cluster) is
// classed by its first scalar, as the readers treat a base character with
// its marks; a scalar by its Unicode properties. One definition for every
// text tool: the recognised-text clean-up, the word splits of the readers,
// the joins.
namespace Text {

// Unicode general category L*.
bool isLetter(char32_t scalar);
// Unicode general category N* (digits of any script, numerals, fractions).
bool isNumber(char32_t scalar);
// Unicode White_Space: the set \s matches (line breaks included).
bool isWhiteSpace(char32_t scalar);
// A space or a tab: what "blank" means where a rule names blanks.
inline bool isBlank(char32_t scalar) { return scalar == U' ' || scalar == U'\t'; }
// Shows nothing by itself: white space or a default-ignorable code point
// (zero-width space and joiners, word joiner, byte-order mark, soft hyphen,
// variation selectors, Hangul fillers, direction marks).
bool isInvisible(char32_t scalar);
// Whether the text holds anything that shows: a text of invisible
// characters only counts as empty, as one of spaces does.
bool holdsVisible(const QString& text);

bool isLetter(const QString& character);
bool isNumber(const QString& character);
bool isLetterOrNumber(const QString& character);
bool isWhiteSpace(const QString& character);
// A lowercase letter (Unicode Ll).
bool isLowercase(const QString& character);
// Punctuation (Unicode P*).
bool isPunctuation(const QString& character);

// Single-scalar ASCII classes: "a" to "z" and "A" to "Z", "0" to "9".
bool isAsciiLetter(const QString& character);
bool isAsciiDigit(const QString& character);
inline bool isAsciiLetterOrDigit(const QString& character) {
    return isAsciiLetter(character) || isAsciiDigit(character);
}
// One scalar below U+0080.
bool isAscii(const QString& character);

// Whether a character counts as CJK: one of its scalars is a CJK symbol,
// kana, Han or a full-width form (Hangul is not).
bool isCJK(const QString& character);
// Whether one of its scalars is Hangul: syllables, jamo or compatibility
// jamo.
bool holdsHangul(const QString& character);
// Whether one of its scalars is a Hangul syllable.
bool holdsHangulSyllable(const QString& character);

// Whether any character of the text is of the class.
bool holdsLetter(const QString& text);
bool holdsNumber(const QString& text);

} // namespace Text
