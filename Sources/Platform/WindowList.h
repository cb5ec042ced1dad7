#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

class QWindow;

namespace Platform {

// One window as the window server reports it.
struct WindowInfo {
    quint32 number = 0; // 0 when unknown
    qint32 ownerPid = 0;
    QString ownerName;
    QString title;
    QRectF frame;  // global program coordinates
    int layer = 0; // 0 for ordinary windows; above for panels, menus, overlays
    double alpha = 1;
    // Shown now: mapped, not minimised, on the current desktop.
    bool onScreen = true;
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
};

// The window server's number for one of this program's windows (0 when the
// window has no native window yet).
quint32 windowNumber(const QWindow* window);
// This program's visible top-level windows as window-list entries, front
// to back as far as Qt knows, owned by `pid`.
QList<WindowInfo> ownWindows(qint32 pid, const QString& ownerName);

} // namespace Platform
