/*
 * Turns the relay's JSON into typed usage values and back. Decoding fills a reply part by part and
 * returns nothing at the first part that fails, so a caller gets a complete reply or none. The
 * parts that may be left out are tested for absence first, which keeps "not sent" apart from "sent
 * wrongly". Encoding writes just the optional parts that are set, so what was absent stays absent
 * on a round trip.
 */
#include "Zephlet/Online/UsageReply.h"

#include <QJsonArray>

#include "Zephlet/Online/RelayJson.h"

namespace {

// A key that is missing or holds null.
bool absent(const QJsonObject& object, const QString& key) {
    // A missing key needs its own test: value() would give Undefined for it, and isNull() is false
    // for Undefined.
    const auto it = object.constFind(key);
    return it == object.constEnd() || it->isNull();
}

} // namespace

QJsonObject UsageDay::toJson() const {
    return QJsonObject{{QStringLiteral("day"), day}, {QStringLiteral("used"), used}};
}

std::optional<UsageDay> UsageDay::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue day = object.value(QStringLiteral("day"));
    const auto used = RelayJson::count(object.value(QStringLiteral("used")));
    // The day is checked to be a string and no more; its text is kept as sent, whatever its date
    // form.
    if (!day.isString() || !used) return std::nullopt;
    return UsageDay{day.toString(), *used};
}

std::optional<UsageReply> UsageReply::fromJson(const QByteArray& body) {
    const auto root = RelayJson::object(body);
    if (!root) return std::nullopt;
    UsageReply reply;

    const QJsonValue day = root->value(QStringLiteral("day"));
    // A missing "day" reads as Undefined, which is not an object, so this one test also enforces
    // that the key is required.
    if (!day.isObject()) return std::nullopt;
    const auto dayUsed = RelayJson::count(day.toObject().value(QStringLiteral("used")));
    const auto dayLimit = RelayJson::count(day.toObject().value(QStringLiteral("limit")));
    if (!dayUsed || !dayLimit) return std::nullopt;
    reply.day = {*dayUsed, *dayLimit};

    if (!absent(*root, QStringLiteral("month"))) {
        const QJsonValue month = root->value(QStringLiteral("month"));
        if (!month.isObject()) return std::nullopt;
        const QJsonObject m = month.toObject();
        const auto used = RelayJson::count(m.value(QStringLiteral("used")));
        const auto limit = RelayJson::count(m.value(QStringLiteral("limit")));
        const auto left = RelayJson::count(m.value(QStringLiteral("left")));
        // "left" is taken as sent, not worked out from the limit and the use.
        if (!used || !limit || !left) return std::nullopt;
        reply.month = Month{*used, *limit, *left};
    }

    if (!absent(*root, QStringLiteral("reduced"))) {
        const QJsonValue reduced = root->value(QStringLiteral("reduced"));
        if (!reduced.isBool()) return std::nullopt;
        reply.reduced = reduced.toBool();
    }

    if (!absent(*root, QStringLiteral("history"))) {
        const QJsonValue history = root->value(QStringLiteral("history"));
        if (!history.isArray()) return std::nullopt;
        QList<UsageDay> days;
        const QJsonArray array = history.toArray();
        days.reserve(array.size());
        for (const QJsonValue& element : array) {
            auto usageDay = UsageDay::fromJson(element);
            // One bad element rejects the whole reply. Skipping it could make the wrong day last,
            // and the last entry is read as today.
            if (!usageDay) return std::nullopt;
            days.append(std::move(*usageDay));
        }
        reply.history = std::move(days);
    }
    return reply;
}

QJsonObject UsageReply::toJson() const {
    QJsonObject object{
        {QStringLiteral("day"), QJsonObject{{QStringLiteral("used"), day.used}, {QStringLiteral("limit"), day.limit}}}};
    if (month)
        object.insert(QStringLiteral("month"), QJsonObject{{QStringLiteral("used"), month->used},
                                                           {QStringLiteral("limit"), month->limit},
                                                           {QStringLiteral("left"), month->left}});
    if (reduced) object.insert(QStringLiteral("reduced"), *reduced);
    // A history that is set but empty is written as [], and decoding gives an empty list again,
    // not an absent one.
    if (history) {
        QJsonArray array;
        for (const UsageDay& d : *history)
            array.append(d.toJson());
        object.insert(QStringLiteral("history"), array);
    }
    return object;
}
