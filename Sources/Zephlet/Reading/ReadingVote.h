#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

// Settling on one text for a line read several times (at several scales,
// stacked and alone): the forms under which two readings count as the same,
// the vote, and its near pick, which accepts a reading when all readings are
// close and the difference cannot change what the line says. Pure; any
// thread.
namespace ReadingText {

enum class VoteKind {
    // Every reading has the same vote key.
    unanimous,
    // One vote key is held by more than half of the readings.
    majority,
    // No majority, but the near pick accepted a reading.
    near,
    // None of these: the first reading.
    split,
};

struct Vote {
    VoteKind kind = VoteKind::split;
    QString text;
    bool operator==(const Vote&) const = default;
};

// The comparison form: "×" is "x", curly quotes are straight, "|" and "I"
// are "l", runs of white space are one blank, none at either end.
QString meaning(const QString& text);

// The comparison form without the blanks next to a CJK or Hangul character:
// two readings with equal keys count as the same.
QString voteKey(const QString& text);

// The Levenshtein distance of two character arrays.
int editDistance(const QStringList& a, const QStringList& b);
// The same for two texts, counted in Unicode scalars.
int editDistance(const QString& a, const QString& b);

// Whether the difference between two vote keys (character arrays) is
// harmless: it touches no number, placeholder or negation, and does not
// turn one short word into another.
bool nearSafe(const QStringList& a, const QStringList& b);

// The largest edit distance the near pick accepts: ZL_F3A_NEAR as a decimal
// integer, read once per process; 1 when unset or not an integer. 0 or less
// switches the near pick off.
int nearLimit();
// The rule itself, for the variable's value (nothing when unset).
int nearLimitFrom(const std::optional<QByteArray>& variable);

// The reading that all others are closest to, when the nearest other one
// differs from it by at most `limit` harmless edits; nothing for fewer than
// three readings, a tie, short lines or a limit of 0 or less.
std::optional<QString> nearPick(const QStringList& texts, int limit = nearLimit());

// The vote over a line's readings; `near` lets the near pick settle a vote
// without a majority. No readings: split with an empty text.
Vote vote(const QStringList& texts, bool near);

// Whether all readings have the same vote key (true for none).
bool allConsistent(const QStringList& texts);

} // namespace ReadingText
