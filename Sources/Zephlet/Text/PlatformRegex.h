#pragma once

#include <QRegularExpression>
#include <QString>

// Expressions written in the dialect of the desktop's usual regex engine
// (ICU), run on PCRE2 with the same meaning: \d is any decimal digit, \s is
// exactly the Unicode White_Space set, case folding is Unicode's, and with
// `anchorsMatchLines` ^ and $ match at every line start and end, where any
// Unicode line terminator (LF, CR, CRLF, VT, FF, NEL, LS, PS) ends a line.
// Compiled once, through RegexCache.
namespace PlatformRegex {

QRegularExpression get(const QString& pattern, bool anchorsMatchLines, bool caseInsensitive = false);
// The same, compiled afresh and not cached: for patterns built from user
// text, which would otherwise grow the cache without bound.
QRegularExpression compile(const QString& pattern, bool anchorsMatchLines, bool caseInsensitive = false);

// The pattern rewritten for PCRE2 (\s and \S spelled as White_Space).
QString dialect(const QString& pattern);

// The \s set.
bool isWhiteSpace(char32_t scalar);

// PCRE2 refuses to match inside text with an unpaired surrogate; this copy
// has each of them replaced by U+FFFD, so every range stays the same.
QString matchable(const QString& text);

// The text with white space removed at its very end only.
QString trimmedEnd(const QString& text);

} // namespace PlatformRegex
