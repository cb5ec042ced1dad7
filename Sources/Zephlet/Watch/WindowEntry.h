#pragma once

#include <QList>
#include <QPointF>
#include <QRectF>

#include <cstdint>
#include <optional>

#include "Zephlet/Scene/WatchedWindow.h"

// One window the user may pick to watch: its owner, the window server's
// number, its frame (global points, origin bottom left, y up) and whether
// its content may be captured.
struct WindowEntry {
    std::int32_t pid = 0;
    std::uint32_t windowID = 0;
    QRectF frame;
    bool sharable = true;
    bool operator==(const WindowEntry&) const = default;
};

// What the picker hands the watch: the window and the part of it chosen.
struct WindowPick {
    WindowEntry entry;
    WatchSelection selection = WatchSelection::window();
};

// The windows the user may pick from.
namespace WindowEntries {

// Ordinary windows on screen (layer 0, not fully transparent, more than 60
// points each way), front to back, this program's own included; an
// unreadable window list gives none.
QList<WindowEntry> onScreen();

// The first entry, front to back, not owned by `excludedPid` whose frame
// holds the point.
std::optional<WindowEntry> topmost(const QPointF& point, const QList<WindowEntry>& entries, std::int32_t excludedPid);

} // namespace WindowEntries
