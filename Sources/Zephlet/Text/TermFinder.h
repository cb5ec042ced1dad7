#pragma once

#include <QList>
#include <QString>

#include "Zephlet/Text/TermGuard.h"

// Decides which pieces of a source text a guard keeps or rewrites. A fixed
// sequence of rules, each an expression with a test, collects spans; a span
// that overlaps one found earlier is refused, so the order of the rules is
// their priority.
class TermGuard::Finder {
public:
    // Non-overlapping spans sorted by location. Invalid caller ranges
    // (negative, empty, past the end) are skipped.
    static QList<Found> find(const QString& text, Lang src, Lang tgt, Scope scope, const QList<Range>& userKeeps = {},
                             const Rewriting& userRewrites = {});

    // Whether a match of the path pattern really is a path.
    static bool looksLikePath(const QString& text);
    // Whether quoted text in a Latin-script source is kept: one word, or up
    // to three words with a capitalised one.
    static bool keepQuotedLatin(const QString& text);
};
