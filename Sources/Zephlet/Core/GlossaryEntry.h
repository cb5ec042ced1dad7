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
    // Nothing when "id" (a UUID), "source" or "added" is missing or of
    // another type; an "added" outside the years 1 to 9999 is held to them.
    static std::optional<GlossaryEntry> fromJson(const QJsonObject& object);

    // A term as the glossary holds it, whether read from the file or typed:
    // outside text made fit for a document (cleanForDocument: no controls,
    // no direction overrides that would draw one word as another), on one
    // line (line feeds and tabs become spaces). `changed` counts the
    // characters removed or replaced.
    static QString cleanedText(const QString& text, int* changed = nullptr);
    // The entry with every text so cleaned; `changed` as above, summed.
    GlossaryEntry cleaned(int* changed = nullptr) const;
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
