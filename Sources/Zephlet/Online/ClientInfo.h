#pragma once

#include <QString>

#include <optional>

// The client header sent to the relay: edition, version and install month.
namespace ClientInfo {

// "edition=<edition>; version=<version or unknown>; installed=<month>".
QString header(const QString& edition, const std::optional<QString>& version, const QString& installed);

// The header of this program: edition "website", the bundle's short
// version, and the install month of the standard settings store (the first
// call on a fresh install records the month).
QString current();

// The install month of the standard settings store for the current time.
QString installMonth();

} // namespace ClientInfo
