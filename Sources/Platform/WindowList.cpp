/*
 * Answers presence queries by scanning the on-screen list, and turns this program's visible Qt
 * windows into entries of the same kind, numbered through windowNumber().
 */
#include "Platform/WindowList.h"

#include <QGuiApplication>
#include <QWindow>

#include "Platform/Platform.h"

namespace Platform {

std::optional<WindowList::Presence> WindowList::presence(quint32 number) const {
    // An entry listed with `onScreen` false still counts as existing but yields no frame.
    for (const WindowInfo& info : onScreenWindows())
        if (info.number == number) return info.onScreen ? Presence{true, info.frame} : Presence{true, std::nullopt};
    return std::nullopt;
}

quint32 windowNumber(const QWindow* window) {
    // winId() would create a missing native window, so handle() is tested first and the query
    // changes nothing.
    if (!window || !window->handle()) return 0;
    return static_cast<quint32>(window->winId());
}

QList<WindowInfo> ownWindows(qint32 pid, const QString& ownerName) {
    QList<WindowInfo> out;
    if (!QGuiApplication::instance()) return out;
    const QWindowList windows = QGuiApplication::topLevelWindows();
    // Qt keeps no stacking order; the window made last is taken as the
    // front one.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        const QWindow* window = *it;
        // Requiring a handle here keeps windowNumber() below off its 0 path.
        if (!window->isVisible() || !window->handle()) continue;
        WindowInfo info;
        info.number = windowNumber(window);
        info.ownerPid = pid;
        info.ownerName = ownerName;
        info.title = window->title();
        info.frame = Coordinates::fromQt(window->frameGeometry());
        // A stay-on-top window gets 3, above ordinary windows at 0.
        info.layer = window->flags().testFlag(Qt::WindowStaysOnTopHint) ? 3 : 0;
        info.alpha = window->opacity();
        out.append(info);
    }
    return out;
}

} // namespace Platform
