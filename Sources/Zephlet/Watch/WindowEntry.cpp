#include "Zephlet/Watch/WindowEntry.h"

#include "Platform/Platform.h"

namespace WindowEntries {

QList<WindowEntry> onScreen() {
    QList<WindowEntry> out;
    if (!Platform::screens().mainScreen()) return out;
    for (const Platform::WindowInfo& info : Platform::windowList().onScreenWindows()) {
        if (info.layer != 0 || !(info.alpha > 0) || info.number == 0) continue;
        if (!(info.frame.width() > 60) || !(info.frame.height() > 60)) continue;
        out.append(WindowEntry{info.ownerPid, info.number, info.frame, info.sharable});
    }
    return out;
}

std::optional<WindowEntry> topmost(const QPointF& point, const QList<WindowEntry>& entries, std::int32_t excludedPid) {
    for (const WindowEntry& entry : entries)
        if (entry.pid != excludedPid && entry.frame.contains(point)) return entry;
    return std::nullopt;
}

} // namespace WindowEntries
