#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

#include "Platform/Pasteboard.h"

namespace Platform::Linux {

// What to fetch of what the clipboard's owner offers: pairs of the X11
// target's name and the type it is kept under (the names Qt's clipboard
// gives the same data, so a restore through Qt offers it again). Text is
// fetched once, in its best encoding; the selection protocol's own targets
// and private names without a type are left out.
QList<std::pair<QByteArray, QString>> clipboardTargets(const QList<QByteArray>& offered);
// Data fetched for a target, as kept under its type (Latin-1 STRING
// becomes UTF-8 text).
QByteArray keptData(const QByteArray& target, const QByteArray& data);

// Reads every type the owner of X11's clipboard offers, on a connection of
// its own, within `deadline` seconds for everything together. Blocks: run
// it off the main thread. An empty list when nobody owns the clipboard;
// none without a display, or when the owner did not answer in time (a
// stopped or hung application).
std::optional<PasteboardItems> readX11Clipboard(double deadline);

} // namespace Platform::Linux
