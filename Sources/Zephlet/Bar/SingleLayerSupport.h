#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

#include "Zephlet/Text/SingleLayer.h"
#include "Zephlet/Text/Text.h"

// The pure support of the single-line mode, where the user types in the
// other application's own field: finding the segment just typed, the texts
// this program put there, what changed, and what a Return does. Ranges are
// UTF-16 ranges of the text given. Stateless; callable from any thread.
namespace SingleLayer {

using Range = Text::Range;

// What the mode keeps to undo the last replacement.
struct Undo {
    Range range;      // where the inserted text lies in the field now
    QString inserted; // what this program wrote
    QString original; // the typed text it replaced
    QDateTime at;     // when the replacement landed
    bool operator==(const Undo&) const = default;
};

// The last thing that went wrong in the mode.
enum class Miss {
    none,    // nothing pending
    failed,  // the last replacement failed
    unread,  // the segment could not be read reliably
    garbled, // the field may hold garbled text after a replacement
};

// What a Return does once the segment was read.
enum class MissReturn {
    translate, // the segment has text: translate and replace it
    hold,      // no segment, or a blank one while a miss is pending: hold the Return, show the miss
    pass,      // a blank segment and nothing pending: the Return goes to the application
};

// A UTF-16 unit of white space, a line break or an invisible format
// character (zero-width space and joiners, word joiner, byte-order mark,
// object replacement); never a surrogate.
bool isBlankUnit(QChar unit);
// A UTF-16 unit that breaks a line; never a surrogate.
bool isNewlineUnit(QChar unit);

// Whether the language's code is Chinese, Japanese or Korean.
bool nativeUsesCJK(const QString& language);

// The paragraph holding the caret (clamped to the text), line breaks
// excluded.
Range caretParagraph(const QString& value, qsizetype caret);

// The native-language span typed in the caret's paragraph: from the first
// to the last unit that is neither blank nor part of a text this program
// inserted there; none when nothing is left or what is left holds no CJK
// script.
std::optional<Range> nativeSpan(const QString& value, qsizetype caret, const QStringList& inserted);

// The range (the whole text when none) without blank units at either end;
// an empty range at the end when nothing else is left.
Range trimmingBlank(const QString& value, std::optional<Range> range = std::nullopt);

// The list of inserted texts with `text` (trimmed) as its newest element:
// no duplicates, at most 20, the oldest dropped first. A blank text changes
// nothing.
QStringList remember(const QString& text, const QStringList& list);

// The occurrence of `original` nearest the caret (an occurrence holding the
// caret, ends included, is nearest; ties go to the earlier one).
std::optional<Range> relocate(const QString& original, const QString& value, qsizetype caret);

// The part of `value` that differs from `baseline`, never splitting a
// surrogate pair; an empty range at the end when they are equal.
Range changedRange(const QString& value, const QString& baseline);

// A segment that opens with line breaks: it starts after them (`anchor`),
// and the baseline is the text without the shortened segment.
struct Absorbed {
    QString baseline;
    qsizetype anchor = 0;
    Range range;
    bool operator==(const Absorbed&) const = default;
};
Absorbed absorbLeadingNewlines(const QString& value, const Range& range);

// What a Return does with the segment read (none: it could not be read)
// while `miss` is pending.
MissReturn missReturn(const std::optional<QString>& segment, Miss miss);

// The miss as the event log writes it.
QString missName(Miss miss);

} // namespace SingleLayer
