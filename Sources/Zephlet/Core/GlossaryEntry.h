#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

// One entry of the user glossary: a term kept as written (no target) or
// translated by a fixed target text for one target language.
struct GlossaryEntry {
    QUuid id;
    QString source;
    std::optional<QString> target;   // none: keep the term as written
    std::optional<QString> language; // target language identifier
    QDateTime added;

    bool keeps() const { return !target.has_value(); }
    bool operator==(const GlossaryEntry& other) const;

    // The stored JSON form: "id" (upper-case UUID text), "source",
    // optional "target" and "language", "added" (seconds since
    // 2001-01-01 00:00:00 UTC, with fraction).
    QJsonObject toJson() const;
    // Nothing when "id", "source" or "added" is missing or of another type.
    static std::optional<GlossaryEntry> fromJson(const QJsonObject& object);
};

size_t qHash(const GlossaryEntry& entry, size_t seed = 0);

// A term pair sent with a relay request: source and target.
struct GlossaryPair {
    QString s;
    QString t;
    bool operator==(const GlossaryPair&) const = default;
};

inline size_t qHash(const GlossaryPair& pair, size_t seed = 0) { return qHashMulti(seed, pair.s, pair.t); }

namespace GlossaryDates {
// The reference date of stored glossary times.
QDateTime referenceDate();
double secondsSinceReference(const QDateTime& date);
QDateTime fromSecondsSinceReference(double seconds);
} // namespace GlossaryDates
