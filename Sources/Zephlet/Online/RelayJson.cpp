/*
 * Turns relay JSON into typed values or nothing, so a caller tests one optional; count narrows
 * what integer accepts, and object starts from a whole body.
 */
#include "Zephlet/Online/RelayJson.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <cmath>

#include "Zephlet/Online/UsageFigures.h"

namespace RelayJson {

std::optional<qint64> integer(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double d = value.toDouble();
    constexpr double kLimit = 9007199254740992.0; // 2^53
    // Doubles hold whole numbers exactly up to 2^53; beyond it a figure may already be rounded.
    // 3.0 passes, 3.5 does not, and the cast below cannot overflow.
    if (!std::isfinite(d) || std::trunc(d) != d || std::fabs(d) > kLimit) return std::nullopt;
    return static_cast<qint64>(d);
}

std::optional<qint64> count(const QJsonValue& value) {
    const auto number = integer(value);
    if (!number || !UsageFigures::plausible(*number)) return std::nullopt;
    return number;
}

std::optional<QJsonObject> object(const QByteArray& body) {
    if (body.size() > kMaxBody) return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
    return document.object();
}

} // namespace RelayJson
