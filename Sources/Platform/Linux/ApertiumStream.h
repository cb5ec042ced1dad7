#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Plain text to Apertium's stream format and back. A text goes in with the
// stream's special characters escaped, line breaks and other unusual white
// space kept in "superblanks" (which every stage passes through untouched),
// an empty superblank as its end mark and a NUL that makes every stage
// flush. The end mark also makes the stages that look one token ahead let
// go of the text's last token, and proves that an answer is complete.
namespace Platform::Linux::ApertiumStream {

// The bytes to send for one text (ends with the NUL).
QByteArray encode(const QString& text);

// The text of one answer (the bytes before its NUL), or nothing when the
// answer lacks the end mark, so is not the whole answer to its text.
std::optional<QString> decode(const QByteArray& answer);

// The answer with the source's white space at both ends in place of its
// own (a stage may add or drop a blank there).
QString withSourceEdges(const QString& source, const QString& answer);

} // namespace Platform::Linux::ApertiumStream
