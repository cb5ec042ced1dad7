#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

// Whether a back-translation (the translation translated back into the
// source language) lost or changed a detail that carries meaning: a
// protected term, a number, a time of day, a weekday. It never judges the
// meaning as a whole; a test with nothing to compare on one side counts as
// agreement. Stateless; callable from any thread.
//
// Numbers are signed 64-bit. A number too large for that (a long digit run,
// a long chain of Chinese numerals or of "hundred") is read as a plain word
// and adds nothing.
namespace BackCheck {

// Whether `back` differs from `source` (both in `language`) in a detail
// that carries meaning.
bool differs(const QString& source, const QString& back, const QString& language);

// The terms online term protection keeps out of a translation of `text`
// (URLs, e-mail addresses, handles, hashtags, paths), in order.
QStringList keptWords(const QString& text);

// Numbers written with digits, with Chinese numerals before a unit (Chinese
// and Japanese) and as English clock phrases; each passes the hour fold
// (13 to 23 become 1 to 11).
QSet<qint64> numbers(const QString& text, const QString& language);

// Numbers written as English words (empty for other languages). "first",
// "second" and "third" count everywhere with `ordinalsAnywhere`, else only
// in an ordinal context.
QSet<qint64> numberWords(const QString& text, const QString& language, bool ordinalsAnywhere);

// Each "quarter to/till <digit hour>" rewritten as a clock time ("quarter
// to 5" becomes "4:45").
QString quarterTo(const QString& text);

// The values of the Chinese numeral runs that stand before a unit
// character (点, 月, 年, 岁, 块...), in order.
QList<qint64> cjkNumbers(const QString& text);

// The value of a run of Chinese numeral characters; nothing when a
// character is not a numeral or the value does not fit.
std::optional<qint64> parseCJK(const QStringList& characters);

// Day-part keys named by the text ("morning", "evening"... for Chinese,
// "am"/"pm" otherwise).
QSet<QString> dayParts(const QString& text, const QString& language);

// Weekdays named by the text, 0 being Sunday.
QSet<int> weekdays(const QString& text, const QString& language);

// Whether `word` occurs in `text`: as a whole word for alphabetic words,
// as a plain substring otherwise (CJK text, words with digits or marks).
bool contains(const QString& text, const QString& word);

} // namespace BackCheck
