#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The device identity sent to the relay: a salted SHA-256 digest of the
// machine identifier, 64 lower-case hexadecimal digits. The machine
// identifier itself never leaves this file: it is not logged, stored or
// sent.
namespace DeviceID {

// The identity of this machine, computed once per process on first use;
// nothing when the machine has no readable identifier.
std::optional<QString> current();

// The digest of an identifier: SHA-256 over the UTF-8 bytes of the fixed
// prefix followed by the identifier, as lower-case hex.
QString hash(const QString& identifier);

// The first usable machine identifier among the files (a line of 32
// hexadecimal digits; surrounding white space is ignored).
std::optional<QString> readMachineID(const QStringList& paths);

// Where the machine identifier is looked for, in order.
QStringList machineIDPaths();

} // namespace DeviceID
