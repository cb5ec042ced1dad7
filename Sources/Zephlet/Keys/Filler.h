#pragma once

#include <QSet>
#include <QString>

// Reading the focused field of another application and putting text into
// it. (The typing side adds the rest of this namespace.)
namespace Filler {

// Bundle identifiers of applications that count as web browsers.
const QSet<QString>& browsers();
// Bundle identifiers of applications that count as mail clients.
const QSet<QString>& mailApps();

} // namespace Filler
