#include "Zephlet/Core/GlossaryEntry.h"

#include <cmath>

namespace GlossaryDates {

QDateTime referenceDate() { return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC); }

double secondsSinceReference(const QDateTime& date) {
    return static_cast<double>(referenceDate().msecsTo(date)) / 1000.0;
}

QDateTime fromSecondsSinceReference(double seconds) {
    return referenceDate().addMSecs(static_cast<qint64>(std::llround(seconds * 1000.0)));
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
    if (!std::isfinite(added.toDouble())) return std::nullopt;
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
