#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// The switches, character sets and script tests several readers share.
// Pure or built once per process; any thread.
namespace ReadingOCR {

// Whether the lines are read from stacked crops (true) or by the older
// per-line path: false when ZL_F3A_OLD is exactly "1" or the arguments
// hold "--f3a-old". Read once per process; later changes are not seen.
bool useStacked();
// The rule itself, for the value of ZL_F3A_OLD (nothing when unset) and
// the process arguments.
bool stackedChoice(const std::optional<QByteArray>& oldVariable, const QStringList& arguments);

// Han characters that the frames, boxes and bars of icons are read as.
const QSet<QString>& iconLike();
// Letters a bar or a ring is read as: I i l L o O.
const QSet<QString>& barOrRingLetters();
// Characters of negation (Chinese, Japanese and Korean).
const QSet<QString>& negations();

// The scales line crops are read at: [1, 2, 3] for a backing scale of at
// least 2, else [2, 3, 4].
QList<double> voteScales(double backingScale);

// A kana line: at least two kana, or one kana among at least two Han.
bool hasKana(const QString& text);
// Whether a character holds a Han ideograph or a Hangul syllable.
bool hanOrHangul(const QString& character);

} // namespace ReadingOCR

namespace ReadingText {

// Texts the readers and the watch leave out of translation: a chat time
// stamp (with an optional time-of-day word, am/pm and check marks), a blank
// text, or a text without a letter (icon-like Han characters are not
// letters here).
bool notWorthTranslating(const QString& text);

// Whether the whole text is a chat time stamp: an optional time-of-day word
// (Chinese, Japanese or Korean), a clock time, an optional am/pm, then only
// blanks and check marks. A blank text is one too.
bool isChatTimeStamp(const QString& text);

} // namespace ReadingText
