#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

#include "Platform/Subscription.h"

class QWindow;

namespace Platform {

// One window as the window server reports it.
struct WindowInfo {
    quint32 number = 0; // 0 when unknown
    qint32 ownerPid = 0;
    QString ownerName;
    QString title;
    QRectF frame;  // global program coordinates
    // The frame with what the window manager draws around it (title bar,
    // borders), when that is known; empty: `frame`.
    QRectF outerFrame = {};
    int layer = 0; // 0 for ordinary windows; above for panels, menus, overlays
    // A part of the desktop or a passing popup (docks, the desktop, menus,
    // tool tips, notifications): never offered for watching, never taken
    // as covering another window.
    bool desktopPart = false;
    double alpha = 1;
    // Shown now: mapped, not minimised, on the current desktop.
    bool onScreen = true;
    // Whether the window's content may be captured.
    bool sharable = true;
    bool operator==(const WindowInfo&) const = default;
};

// The windows on screen, this program's included.
class WindowList {
public:
    virtual ~WindowList() = default;
    // The on-screen windows, front to back.
    virtual QList<WindowInfo> onScreenWindows() const = 0;
    // One window by number, shown or not (`onScreen` says which); nothing
    // when there is no such window.
    virtual std::optional<WindowInfo> window(quint32 number) const {
        for (const WindowInfo& w : onScreenWindows())
            if (w.number == number) return w;
        return std::nullopt;
    }

    // Where one window is: whether it still exists and, while it is on
    // screen, its frame (global program coordinates).
    struct Presence {
        bool exists = true;
        std::optional<QRectF> frame; // none while minimised or off screen
        bool operator==(const Presence&) const = default;
    };
    // One window, or nothing when the list cannot be read. A desktop that
    // cannot tell a minimised window from a closed one answers nothing for
    // a window it does not see on screen, so it is never taken for gone.
    virtual std::optional<Presence> presence(quint32 number) const;
    // Runs `handler` on the main thread when the windows may have changed
    // their order or places: a window raised, lowered, shown, hidden, moved
    // or closed, another one activated, the desktop switched. Changes that
    // come together are reported once. A desktop that cannot tell reports
    // nothing (the default): watchers poll.
    virtual Subscription onStackChanged(std::function<void()> handler) {
        (void)handler;
        return {};
    }
    // Runs `handler` on the main thread when the window moves, resizes,
    // is minimised, restored or closed, until the subscription goes. A
    // desktop that cannot tell reports nothing (the default): watchers poll.
    virtual Subscription onWindowChanged(quint32 number, std::function<void()> handler) {
        (void)number;
        (void)handler;
        return {};
    }
    // Whether the two notices above come for every change they describe,
    // so that a watcher's own poll is only a safety net for a notice lost
    // on the way and may run slowly. A desktop that cannot promise it
    // answers false (the default): watchers keep their usual poll.
    virtual bool noticesComplete() const { return false; }
};

// The window server's number for one of this program's windows (0 when the
// window has no native window yet).
quint32 windowNumber(const QWindow* window);
// This program's visible top-level windows as window-list entries, front
// to back as far as Qt knows, owned by `pid`.
QList<WindowInfo> ownWindows(qint32 pid, const QString& ownerName);

} // namespace Platform
