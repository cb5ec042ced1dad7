#include "Zephlet/Core/GlossaryEntry.h"

#include "Zephlet/Core/CleanForDocument.h"

#include <algorithm>
#include <cmath>

namespace GlossaryDates {

namespace {
// 2001-01-01 00:00:00 UTC in milliseconds since the epoch: every stored
// date is read and written against it, ten thousand at a time for a long
// glossary, so no date is built to find it.
constexpr qint64 kReferenceMSecs = 978'307'200'000;
} // namespace

QDateTime referenceDate() { return QDateTime::fromMSecsSinceEpoch(kReferenceMSecs, Qt::UTC); }

double secondsSinceReference(const QDateTime& date) {
    if (!date.isValid()) return 0;
    return static_cast<double>(date.toMSecsSinceEpoch() - kReferenceMSecs) / 1000.0;
}

QDateTime fromSecondsSinceReference(double seconds) {
    // A hand-edited or damaged file may hold any number: it is held to the
    // years 1 to 9999, so the milliseconds never overflow and the date
    // written back is the one shown.
    static const double earliest = secondsSinceReference(QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC));
    static const double latest = secondsSinceReference(QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC));
    const double held = std::isnan(seconds) ? 0.0 : std::clamp(seconds, earliest, latest);
    return QDateTime::fromMSecsSinceEpoch(kReferenceMSecs + static_cast<qint64>(std::llround(held * 1000.0)), Qt::UTC);
}

} // namespace GlossaryDates

bool GlossaryEntry::operator==(const GlossaryEntry& other) const {
    return id == other.id && source == other.source && target == other.target && language == other.language &&
           added == other.added;
}

size_t qHash(const GlossaryEntry& entry, size_t seed) {
    return qHashMulti(seed, entry.id, entry.source, entry.target.value_or(QString()),
                      entry.language.value_or(QString()), entry.added.toMSecsSinceEpoch());
}

QJsonObject GlossaryEntry::toJson() const {
    QJsonObject o;
    o.insert(QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper());
    o.insert(QStringLiteral("source"), source);
    if (target) o.insert(QStringLiteral("target"), *target);
    if (language) o.insert(QStringLiteral("language"), *language);
    o.insert(QStringLiteral("added"), GlossaryDates::secondsSinceReference(added));
    return o;
}

std::optional<GlossaryEntry> GlossaryEntry::fromJson(const QJsonObject& o) {
    const QJsonValue id = o.value(QStringLiteral("id"));
    const QJsonValue source = o.value(QStringLiteral("source"));
    const QJsonValue added = o.value(QStringLiteral("added"));
    if (!id.isString() || !source.isString() || !added.isDouble()) return std::nullopt;
    const QUuid uuid = QUuid::fromString(id.toString());
    if (uuid.isNull()) return std::nullopt;
    GlossaryEntry e;
    e.id = uuid;
    e.source = source.toString();
    e.added = GlossaryDates::fromSecondsSinceReference(added.toDouble());
    // Optional keys: present with another type fails the entry, as for the
    // required ones.
    for (auto [key, slot] :
         {std::pair{QStringLiteral("target"), &e.target}, std::pair{QStringLiteral("language"), &e.language}}) {
        const QJsonValue v = o.value(key);
        if (v.isUndefined() || v.isNull()) continue;
        if (!v.isString()) return std::nullopt;
        *slot = v.toString();
    }
    return e;
}

QString GlossaryEntry::cleanedText(const QString& text, int* changed) {
    if (changed) {
        const QString kept = Text::cleanForDocument(text);
        *changed = int(text.size() - kept.size() + kept.count(u'\n') + kept.count(u'\t'));
    }
    return Text::cleanForOneLine(text);
}

GlossaryEntry GlossaryEntry::cleaned(int* changed) const {
    GlossaryEntry out = *this;
    int total = 0;
    int one = 0;
    out.source = cleanedText(source, &one);
    total += one;
    for (std::optional<QString>* text : {&out.target, &out.language})
        if (*text) {
            **text = cleanedText(**text, &one);
            total += one;
        }
    if (changed) *changed = total;
    return out;
}
