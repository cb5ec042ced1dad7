#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

#include "Zephlet/Reading/WholeLine.h"

// Repairs of the typical faults recognition makes in one line of screen
// text (blanks in addresses, a closing double quote read as a single one,
// the pronoun I read as 1, blanks between CJK characters, a chat time stamp
// glued onto the line), and the small questions the paragraph fold and the
// line reader ask of a line's text. Pure; any thread.
namespace ReadingText {

// The lowercase words accepted after the pronoun "I" (41 of them).
const QSet<QString>& wordsAfterI();

// The line without the blanks recognition puts around an "@" of an e-mail
// address and before a host name's dotted tail.
QString tidyAtSigns(const QString& text);

// With an odd number of straight double quotes: the single quote that
// closes the first word opened by a double quote becomes a double quote
// (never inside a paste token, never a plural's apostrophe at a word's end).
QString pairedQuotes(const QString& text);

// The text with a word "1" turned back into "I" where the seed (another
// reading of the same line) reads "I" before a word that follows "I".
QString fixingOneAsI(const QString& text, const QString& seed);

// The text without the white space next to a CJK character.
QString withoutSpacesNextToCJK(const QString& text);

// The text of a short time stamp standing right of line `index` and level
// with it (a chat message's time), or nothing.
std::optional<QString> sideTime(qsizetype index, const QList<WholeLine>& lines);

// The text without a trailing time stamp that is the side time read into
// the line, when the seed does not end with one too.
QString strippingTrailingTime(const QString& text, const QString& seed, const std::optional<QString>& sideTime);

// Whether the text ends in a letter or number that is not CJK: a full stop
// may have been lost.
bool mightMissTerminalPeriod(const QString& text);

// Whether the second reading reads on beyond the first while agreeing with
// it (at most 15 % of the first's characters differ).
bool extendsTail(const QString& first, const QString& second);

// Whether the text ends a sentence (an ender before closing quotes and
// brackets, not after a common abbreviation).
bool endsSentence(const QString& text);

// Whether the last word is a path, an address with "@" or a host name.
bool endsWithURL(const QString& text);

// The length in characters of the first word: 1 for a leading CJK
// character, 0 for a blank text.
int firstWordLength(const QString& text);

} // namespace ReadingText
