#pragma once

#include <QList>
#include <QString>

#include "Zephlet/Core/GlossaryEntry.h"
#include "Zephlet/Text/Text.h"

// One occurrence of a glossary entry in a text.
struct GlossaryMatch {
    Text::Range range; // UTF-16 range in the text
    QString source;    // the text at `range`, as written there
    QString target;    // the entry's target; for a kept term the text at `range`
    bool keeps = false;
    bool operator==(const GlossaryMatch&) const = default;
};

// The glossary matches of one text: kept terms, term pairs, and the matches
// of entries that did not fit the budget. Each list is sorted by location.
struct GlossaryHits {
    QList<GlossaryMatch> keeps;
    QList<GlossaryMatch> pairs;
    QList<GlossaryMatch> overflow;

    static GlossaryHits none() { return {}; }
    bool isEmpty() const { return keeps.isEmpty() && pairs.isEmpty() && overflow.isEmpty(); }

    // All three lists together, sorted by location (stable).
    QList<GlossaryMatch> all() const;
    // Identifies the matches regardless of their order.
    QString fingerprint() const;
    // The matches as term pairs for a relay request, without duplicates.
    QList<GlossaryPair> terms() const;
    // Without pairs and without overflow matches of entries with a target.
    GlossaryHits keepsOnly() const;

    bool operator==(const GlossaryHits&) const = default;
};
