#pragma once

#include <QList>
#include <QString>

#include "Zephlet/Text/Text.h"

// Paste tokens: codes that mix ASCII letters and digits and hold characters
// recognition confuses (I, 1, l, O, 0). The reader keeps such a code as the
// image's own pixels and compares readings with each token masked by the
// placeholder, so the vote looks only at the rest of the line. Pure; any
// thread.
namespace ReadingText {

// Stands for one paste token in a masked reading; the vote, the junk rules
// and the clean-up before translation never drop it.
inline const QString kPastePlaceholder = QStringLiteral("\u25C6");

// The UTF-16 ranges of the paste tokens, in text order: each token with the
// ASCII punctuation right before and after it (brackets, a trailing dash).
// Ranges never overlap.
QList<Text::Range> pasteTokenRanges(const QString& text);

// The text with every paste-token range replaced by the placeholder.
QString maskPasteTokens(const QString& text);

// How many placeholders the text holds.
int placeholderCount(const QString& text);

// Whether a piece is an ordinal or a clock time ("21st", "9AM", "10:30pm",
// "Mon-21st"): never a paste token.
bool isOrdinalOrTime(const QString& piece);

} // namespace ReadingText
