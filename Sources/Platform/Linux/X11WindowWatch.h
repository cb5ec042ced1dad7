#pragma once

#include <QAbstractNativeEventFilter>
#include <QDBusVariant>
#include <QObject>

#include <map>
#include <memory>
#include <optional>

#include <xcb/xcb.h>

#include "Platform/WindowWatch.h"

namespace Platform::Linux {

// The window watch on X11, through Qt's own connection (events are seen in
// a native event filter, as Qt dispatches them):
// - a followed window's top-level frame (the window manager's parent) is
//   asked for StructureNotify: configure = moved, unmap = hidden, map =
//   shown (hidden while its state says so), destroy = gone;
// - its client window for StructureNotify (configure = moved, unmap and
//   map as the frame's; reparented = moved, and the new frame followed)
//   and PropertyNotify: _NET_WM_STATE,
//   WM_STATE and _NET_WM_DESKTOP (hidden or shown, as its state reads then)
//   and _GTK_THEME_VARIANT (its look);
// - the root for PropertyNotify of _NET_CURRENT_DESKTOP (desktop switches).
// Every such notice is told, so a listener that reads the window again on
// each one ends with its state after the last.
// A window's look is its _GTK_THEME_VARIANT ("dark"), else the desktop's
// colour scheme from the settings portal (org.freedesktop.appearance
// color-scheme 1 = dark) when a portal answers, else light. Toolkits that
// set no window property (Qt, Electron) follow the desktop's scheme. Main
// thread only. Without X11 it reports nothing and answers light.
class X11WindowWatch final : public QObject, public WindowWatch, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    X11WindowWatch();
    ~X11WindowWatch() override;

    bool isDark(quint32 window) const override;
    Subscription onAppearanceChanged(quint32 window, std::function<void(bool)> handler) override;
    Subscription onWindowChanged(quint32 window, std::function<void(Change)> handler) override;
    Subscription onDesktopChanged(std::function<void()> handler) override;

    // What a value of _GTK_THEME_VARIANT and the portal's color-scheme say
    // (pure; tested).
    static std::optional<bool> variantIsDark(const QByteArray& variant);
    static std::optional<bool> schemeIsDark(const QVariant& scheme);

private Q_SLOTS:
    void settingChanged(const QString& group, const QString& key, const QDBusVariant& value);

private:
    struct Followed;
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    Followed* follow(quint32 window);
    void release(quint32 window);
    // Minimised or iconic by its _NET_WM_STATE or WM_STATE.
    bool hiddenByState(xcb_window_t window) const;
    void tellAppearance(Followed& followed);

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_state = 0, m_hidden = 0, m_variant = 0, m_desktop = 0, m_utf8 = 0, m_windowDesktop = 0, m_wmState = 0;
    bool m_filtering = false;
    bool m_desktopDark = false;
    int m_nextObserver = 1;
    std::map<quint32, std::unique_ptr<Followed>> m_followed;
    std::map<int, std::function<void()>> m_desktopObservers;
};

} // namespace Platform::Linux
