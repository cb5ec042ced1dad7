#pragma once

#include <QList>
#include <QString>

#include "Zephlet/Text/Text.h"

// The text side of the glyph check: the words of a recognised text and the
// places in it worth looking at under the pixels. Pure; any thread.
namespace ReadingGlyphs {

// The UTF-16 ranges of the words in text order: maximal runs of characters
// that are neither white space nor CJK; white space and each CJK character
// end a word and belong to none.
QList<Text::Range> wordRanges(const QString& text);

} // namespace ReadingGlyphs
