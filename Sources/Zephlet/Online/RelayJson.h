#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// Strict readers for relay replies, which are untrusted.
namespace RelayJson {

// The largest reply body the program reads (1 MiB); a larger one is
// refused as malformed.
constexpr qint64 kMaxBody = 1 << 20;

// A JSON number that is a whole number within ±2^53 (Booleans and
// fractions are not integers).
std::optional<qint64> integer(const QJsonValue& value);

// A character count: a JSON integer from 0 to UsageFigures::kMost; a
// negative or absurdly large one is no count.
std::optional<qint64> count(const QJsonValue& value);

// The top-level JSON object of a body, or nothing when the body is not
// JSON, is not an object, or is larger than kMaxBody.
std::optional<QJsonObject> object(const QByteArray& body);

} // namespace RelayJson
