#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "Zephlet/Text/Text.h"

// The text side of the glyph check: the words of a recognised text and the
// places in it worth looking at under the pixels. Pure; any thread.
namespace ReadingGlyphs {

// The UTF-16 ranges of the words in text order: maximal runs of characters
// that are neither white space nor CJK; white space and each CJK character
// end a word and belong to none.
QList<Text::Range> wordRanges(const QString& text);

// The ink runs each character of a word should show: 2 for a double quote,
// 1 for an ASCII letter or digit or a common mark; nothing when a character
// has no such count (the word cannot be checked).
std::optional<QList<int>> expectedRuns(const QString& word);

// Whether a word holds a character recognition confuses: "0", "O" or "1";
// a lone "l" or "I" between marks; or only marks with an apostrophe, longer
// than two characters. Only words with expected runs are checked.
bool worthChecking(const QString& word);

// Words that may start with an inverted exclamation mark read as "i": a
// lowercase "i" and two more lowercase letters, at the text's start or
// after white space, with a "!" later in the text.
QList<Text::Range> invertedExclamationWords(const QString& text);

// The character positions of blanks recognition may have put between close
// glyphs: after a minus before a digit ("- 5"), after a dot before a
// lowercase letter ("example. com").
QList<qsizetype> suspiciousSpaces(const QString& text);

} // namespace ReadingGlyphs
