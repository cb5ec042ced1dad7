#pragma once

#include <QRegularExpression>
#include <QString>

// A process-wide cache of compiled regular expressions. Every pattern is
// compiled with Unicode properties on (\d, \w, \s and \b then follow
// Unicode, not ASCII) and optimised once; the cache is locked only for
// lookup and insertion. The returned copy shares the compiled pattern.
namespace RegexCache {

QRegularExpression get(const QString& pattern,
                       QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption);

// Number of distinct compiled patterns (for tests and diagnostics).
qsizetype size();

} // namespace RegexCache
