#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Text helpers. Strings are UTF-16 QStrings, so every range is a UTF-16
// range. A "character" is a user-perceived character: an extended grapheme
// cluster.
namespace Text {

// A UTF-16 range of a string.
struct Range {
    qsizetype location = 0;
    qsizetype length = 0;

    qsizetype end() const { return location + length; }
    bool contains(qsizetype index) const { return index >= location && index < end(); }
    bool intersects(const Range& other) const { return location < other.end() && other.location < end(); }
    bool operator==(const Range&) const = default;
};

// Number of characters (grapheme clusters).
qsizetype characterCount(const QString& text);
// The UTF-16 ranges of the characters, in order.
QList<Range> characterRanges(const QString& text);
// Where the character covering UTF-16 unit `index` starts.
qsizetype characterStart(const QString& text, qsizetype index);
// The characters themselves.
QStringList characters(const QString& text);
// The words between runs of white space, empty pieces dropped.
QStringList whiteSpaceWords(const QString& text);
// The first `count` characters (all of them when there are fewer).
QString prefixCharacters(const QString& text, qsizetype count);
// Unicode scalar values; an unpaired surrogate becomes U+FFFD.
QList<char32_t> scalars(const QString& text);
qsizetype scalarCount(const QString& text);
// The substring for a range, clamped to the text.
QString substring(const QString& text, const Range& range);

} // namespace Text

namespace Text {

// The text without control characters, ready for another application's
// document: a carriage return (alone or before a line feed) becomes one
// line feed, then cleanForDocument removes the other controls and the
// bidirectional overrides.
QString withoutControls(const QString& text);

} // namespace Text
