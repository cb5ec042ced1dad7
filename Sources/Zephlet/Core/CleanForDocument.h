#pragma once

#include <QString>

namespace Text {

// Text from outside (a relay's answer, another program's text) made fit to
// reach a user's document: control characters other than line feed and tab
// are removed (C0, DEL and C1, so NUL and a lone carriage return too; a
// carriage return before a line feed leaves the line feed alone), and so are
// the bidirectional embedding and override characters U+202A to U+202E,
// which would reorder the text around them. Everything else stays as it is.
QString cleanForDocument(const QString& text);

// The same for text shown on one line (a name, a term): line feeds and
// tabs become spaces too.
QString cleanForOneLine(const QString& text);

} // namespace Text
