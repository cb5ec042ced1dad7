#pragma once

#include <QMarginsF>
#include <QObject>
#include <QPointer>

#include <QByteArray>
#include <QRectF>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/AccessibilitySupport.h"
#include "Platform/InputSources.h"
#include "Platform/Permissions.h"
#include "Platform/WindowList.h"
#include "Platform/Workspace.h"

namespace Platform::Linux {

class AccessibilityBusStatus;
class X11WindowEvents;

// Applications, windows, permissions and the input source of an X11
// desktop. Other applications' windows come from the window manager's
// client list (EWMH); without an X11 display (offscreen, Wayland) only this
// program's own windows and process are known.
//
// While one of this program's windows (the input bar) has the keyboard,
// the frontmost application is still the last other one that had it: the
// program works for that one.
//
// X11 gates nothing: any client may read other windows, post synthetic
// events and capture the screen, so on X11 every permission holds. Without
// X11 none of them can be carried out, so none holds.
class X11Desktop final : public Workspace,
                         public WindowList,
                         public Permissions,
                         public AccessibilitySupport,
                         public InputSources {
public:
    X11Desktop();
    ~X11Desktop() override;

    QList<RunningApplication> runningApplications() const override;
    std::optional<RunningApplication> frontmostApplication() const override;
    qint32 currentProcessID() const override;
    // Each time another application comes to the front (the window
    // manager's active window changes owner); this program's own windows
    // do not count, as for frontmostApplication().
    Subscription onActivation(std::function<void()> handler) override;
    // A _NET_ACTIVE_WINDOW request (source: a pager, which window managers
    // honour without focus-stealing checks) for the application's top
    // window, hidden windows included.
    bool requestActivation(qint32 pid) override;
    // The executable's stamp (size and modification time): X11 clients
    // carry no version of their own.
    std::optional<QString> applicationVersion(qint32 pid) const override;
    // The server's focus window, or one of its ancestors, carries this
    // program's process id.
    std::optional<bool> keyboardIsOwn() const override;

    // Shown windows only: mapped, not hidden (_NET_WM_STATE_HIDDEN), on
    // the current desktop or on all of them.
    QList<WindowInfo> onScreenWindows() const override;
    std::optional<WindowInfo> window(quint32 number) const override;
    // Gone only when the server says the window does not exist (BadWindow);
    // any other failure is unknown.
    std::optional<Presence> presence(quint32 number) const override;
    // Restacking, mapping, moves and ends of the root's children, and the
    // window manager's stacking list, active window and current desktop.
    Subscription onStackChanged(std::function<void()> handler) override;
    // The window watch's notices about the one window.
    Subscription onWindowChanged(quint32 number, std::function<void()> handler) override;
    // The root's and the window's structure and property events report every
    // move, restack, map, unmap and destruction (nothing is sampled).
    bool noticesComplete() const override { return onX11(); }

    // What a window's _NET_WM_WINDOW_TYPE and _NET_WM_STATE make of it:
    // normal windows and dialogs layer 0; utility and tool windows, and any
    // with _NET_WM_STATE_ABOVE, floating (3); docks 20; menus, tool tips,
    // notifications and override-redirect windows 25; the desktop -1. All
    // but the normal and floating ones are parts of the desktop. Pure.
    struct Kind {
        int layer = 0;
        bool desktopPart = false;
        bool operator==(const Kind&) const = default;
    };
    enum class TypeName { normal, dialog, utility, toolbar, splash, dock, desktop, menu, tooltip, notification, other };
    static Kind kindOf(const QList<TypeName>& types, bool above, bool overrideRedirect);

    // Trusted also takes the desktop's accessibility support switched on
    // (the accessibility bus's IsEnabled): toolkits expose their fields to
    // other programs only then. Answered from a cache the bus keeps current.
    bool accessibilityTrusted() const override;
    bool accessibilityAvailable() const override;
    bool accessibilityKnown() const override;
    void requestAccessibility() override;
    bool canPostEvents() const override { return onX11(); }
    bool canCaptureScreen() const override { return onX11(); }

    // The engine the running input-method framework (Fcitx 5, Fcitx 4,
    // IBus) has selected, asked over D-Bus: its plain layouts read as
    // layouts, its other engines as composing sources. Without an answer,
    // a framework named by the environment stands for a composing source;
    // otherwise the keyboard layout of the input locale.
    QString currentSourceID() const override;
    Subscription onChange(std::function<void()> handler) override;
    // IBus and Fcitx contexts take keys once their field has the focus; a
    // key posted with XTest comes through the X server like a typed one,
    // so the framework's filter sees it in this program's window too.
    bool contextReadyOnFocus() const override { return true; }
    bool postedKeysReachInputMethod() const override { return onX11(); }

    // The identifier the program uses for a desktop application class
    // (WM_CLASS): the well-known browsers and mail clients map onto the
    // identifiers the program's tables use; others keep their class name.
    static QString bundleIDForClass(const QString& windowClass);

    struct Client {
        quint32 window = 0;
        qint32 pid = 0;
        QString windowClass;
        QString title;
        QRectF qtFrame;
        // Non-zero for docks, "above" windows and override-redirect ones.
        int layer = 0;
        bool desktopPart = false;
        // Left, right, top, bottom (_NET_FRAME_EXTENTS).
        QMarginsF extents;
        bool onScreen = true;
        // _NET_WM_WINDOW_OPACITY, 0 to 1.
        double alpha = 1;
    };
    // What the server answered about one existing window, as it came: the
    // properties' bytes, whether it is viewable or override-redirect, the
    // owner's pid as the server knows it (0: none), its frame when both its
    // geometry and place came.
    struct WindowAnswers {
        quint32 window = 0;
        bool viewable = false;
        bool overrideRedirect = false;
        QByteArray types, states, extents, desktop, currentDesktop, claimedPid, windowClass, title, opacity;
        qint32 serverPid = 0;
        std::optional<QRectF> frame;
    };
    // The atoms the answers are read with.
    struct Atoms {
        quint32 above = 0;
        quint32 hidden = 0;
        std::vector<std::pair<quint32, TypeName>> types;
    };
    // The client those answers make; none unless viewable or `anyState`.
    // Pure: other programs' properties can hold anything.
    static std::optional<Client> clientFrom(const WindowAnswers& answers, const Atoms& atoms, bool anyState);

private:
    static bool onX11();
    QList<Client> clients() const; // front to back
    // Each window's client, in the same order (none for a window that is
    // gone, or not viewable unless `anyState`).
    QList<std::optional<Client>> clientsFor(const QList<quint32>& windows, bool anyState) const;
    // None unless viewable, or with `anyState` whenever the window exists.
    std::optional<Client> clientFor(quint32 window, bool anyState = false) const;
    WindowInfo infoFor(const Client& client) const;
    RunningApplication applicationFor(const Client& client) const;
    // The last window of another application seen active: while one of
    // this program's windows is active, that application stays in front
    // for the program.
    mutable quint32 m_lastForeign = 0;
    // Process names by pid, with when they were read (a pid may be taken
    // by another process later).
    static constexpr double kProcessNameSeconds = 5.0;
    mutable std::map<qint32, std::pair<double, QString>> m_processNames;
    struct Activation;
    std::shared_ptr<Activation> m_activation;
    // Made on first use, on the main thread.
    AccessibilityBusStatus& accessibilityBus() const;
    mutable std::unique_ptr<AccessibilityBusStatus> m_a11y;
    std::unique_ptr<X11WindowEvents> m_events;
};

} // namespace Platform::Linux
