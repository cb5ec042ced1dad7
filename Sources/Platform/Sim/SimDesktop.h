#pragma once

#include <QHash>
#include <QList>
#include <QPointF>

#include <map>
#include <memory>
#include <optional>
#include <set>

#include "Platform/InputSources.h"
#include "Platform/Permissions.h"
#include "Platform/Screens.h"
#include "Platform/WindowList.h"
#include "Platform/Workspace.h"

namespace Platform::Sim {

// The simulated desktop: displays, the pointer, running applications and
// their windows, the permissions granted to this program and the keyboard
// input source, all in memory. Tests set it up and change it; the program
// sees it through the platform interfaces.
//
// A fresh desktop has one 1440 × 900 display with a 25-point panel at the
// top, the pointer in its middle, this program running (pid 1000,
// "com.zephlet.mac") with nothing in front, every permission granted and a
// plain US keyboard layout.
class SimDesktop final : public Screens, public Workspace, public WindowList, public Permissions, public InputSources {
public:
    SimDesktop();

    // Screens
    QList<Screen> screens() const override { return m_screens; }
    QPointF pointerLocation() const override { return m_pointer; }
    Subscription onLeftMouseDown(std::function<void(QPointF)> handler) override;
    // The user presses the left mouse button at `point` in another
    // application's window: the pointer moves there and observers hear of
    // it on the next turn of the main loop.
    void click(QPointF point);
    QRectF mainQtGeometry() const override;
    void setScreens(QList<Screen> screens) { m_screens = std::move(screens); }
    void setPointerLocation(QPointF point) { m_pointer = point; }
    bool leftButtonHeld() const override { return m_leftHeld; }
    void setLeftButtonHeld(bool held) { m_leftHeld = held; }
    Subscription onScrollWheel(std::function<void(QPointF)> handler) override;
    // The user turns the scroll wheel at `point`: the pointer moves there
    // and observers hear of it on the next turn of the main loop.
    void scrollWheel(QPointF point);
    bool displayLost() const override { return m_displayLost; }
    void setDisplayLost(bool lost) { m_displayLost = lost; }

    // Workspace
    QList<RunningApplication> runningApplications() const override { return m_apps; }
    std::optional<RunningApplication> frontmostApplication() const override;
    qint32 currentProcessID() const override { return m_ownPid; }
    // Starts an application; a pid already running is replaced.
    void launch(const RunningApplication& app);
    // Ends an application and takes its windows away.
    void quit(qint32 pid);
    void setFrontmost(std::optional<qint32> pid) { m_frontmost = pid; }
    Subscription onActivation(std::function<void()> handler) override;
    // The application becomes the frontmost one, and observers hear of it
    // on the next turn of the main loop (setFrontmost changes it silently).
    void activate(qint32 pid);
    // The program's own requests: each is recorded, and a running
    // application comes to the front as if the user had switched to it.
    bool requestActivation(qint32 pid) override;
    const QList<qint32>& activationRequests() const { return m_activationRequests; }
    // Nothing unless a test sets one, as on a desktop that cannot tell.
    std::optional<QString> applicationVersion(qint32 pid) const override { return m_versions.value(pid); }
    void setApplicationVersion(qint32 pid, std::optional<QString> version) {
        if (version)
            m_versions.insert(pid, *version);
        else
            m_versions.remove(pid);
    }
    // Whether the program's own window holds the keyboard as the window
    // system sees it (nothing: the desktop cannot tell, the default).
    std::optional<bool> keyboardIsOwn() const override { return m_keyboardIsOwn; }
    void setKeyboardIsOwn(std::optional<bool> own) { m_keyboardIsOwn = own; }
    int activationObserverCount() const { return int(m_activationObservers->size()); }
    int clickObserverCount() const { return int(m_clickObservers->size()); }

    // WindowList: this program's visible Qt windows in front, then the
    // other applications' windows in the order tests gave them.
    QList<WindowInfo> onScreenWindows() const override;
    // Adds a window of another application in front of the others; a zero
    // number gets the next free one. Returns the number.
    quint32 addWindow(WindowInfo window);
    void removeWindow(quint32 number);
    // Moves or resizes a window; its observers hear of it on the next turn.
    void moveWindow(quint32 number, const QRectF& frame);
    // A window stays in the list but is not shown (minimised, on another
    // desktop), or is shown again.
    void setWindowOnScreen(quint32 number, bool onScreen);
    std::optional<WindowInfo> window(quint32 number) const override;
    // Minimise and restore: a minimised window still exists but is not on
    // screen. Observers hear of it on the next turn.
    void minimizeWindow(quint32 number);
    void restoreWindow(quint32 number);
    // The window closes: it is gone, and its observers hear of it.
    void closeWindow(quint32 number);
    // Whether the window list can be read at all.
    void setWindowListReadable(bool readable) { m_listReadable = readable; }
    std::optional<Presence> presence(quint32 number) const override;
    Subscription onWindowChanged(quint32 number, std::function<void()> handler) override;
    // The order of the windows changed (one was raised); stack observers
    // hear of it on the next turn of the main loop.
    Subscription onStackChanged(std::function<void()> handler) override;
    void stackChanged();
    int stackObserverCount() const { return int(m_stackObservers->size()); }
    // Whether the notices count as complete (off by default: watchers keep
    // their usual poll, as on a desktop that may miss a change).
    bool noticesComplete() const override { return m_noticesComplete; }
    void setNoticesComplete(bool on) { m_noticesComplete = on; }
    int windowObserverCount() const { return int(m_windowObservers->size()); }
    QList<WindowInfo> otherWindows() const { return m_windows; }
    // Whether this program's own Qt windows show in the window list.
    void setListsOwnWindows(bool on) { m_listsOwnWindows = on; }

    // Permissions
    bool accessibilityTrusted() const override { return m_trusted; }
    bool canPostEvents() const override { return m_canPost; }
    bool canCaptureScreen() const override { return m_canCapture; }
    void setAccessibilityTrusted(bool on) { m_trusted = on; }
    void setCanPostEvents(bool on) { m_canPost = on; }
    void setCanCaptureScreen(bool on) { m_canCapture = on; }

    // InputSources
    QString currentSourceID() const override { return m_sourceID; }
    Subscription onChange(std::function<void()> handler) override;
    // Selects another input source; observers hear of it on the next turn
    // of the main loop, as the desktop's notice arrives.
    void selectInputSource(const QString& id);
    bool contextReadyOnFocus() const override { return m_contextReadyOnFocus; }
    bool postedKeysReachInputMethod() const override { return m_postedKeysReachInputMethod; }
    // How the simulated input method behaves (both off by default: its
    // first letter needs a warm-up, and posted keys go round it).
    void setContextReadyOnFocus(bool on) { m_contextReadyOnFocus = on; }
    void setPostedKeysReachInputMethod(bool on) { m_postedKeysReachInputMethod = on; }
    int inputSourceObserverCount() const { return int(m_observers->size()); }

private:
    QList<qint32> m_activationRequests;
    std::optional<bool> m_keyboardIsOwn;
    void windowChanged(quint32 number);

    QList<Screen> m_screens;
    QPointF m_pointer;
    bool m_leftHeld = false;
    bool m_displayLost = false;
    qint32 m_ownPid = 1000;
    QList<RunningApplication> m_apps;
    QHash<qint32, QString> m_versions;
    std::optional<qint32> m_frontmost;
    QList<WindowInfo> m_windows;
    quint32 m_nextWindow = 100;
    bool m_listsOwnWindows = true;
    bool m_listReadable = true;
    std::set<quint32> m_minimized;
    bool m_trusted = true;
    bool m_canPost = true;
    bool m_canCapture = true;
    QString m_sourceID;
    bool m_contextReadyOnFocus = false;
    bool m_postedKeysReachInputMethod = false;
    int m_nextObserver = 1;
    using Observers = std::map<int, std::function<void()>>;
    std::shared_ptr<Observers> m_observers = std::make_shared<Observers>();
    std::shared_ptr<Observers> m_activationObservers = std::make_shared<Observers>();
    std::shared_ptr<Observers> m_stackObservers = std::make_shared<Observers>();
    bool m_noticesComplete = false;
    using ClickObservers = std::map<int, std::function<void(QPointF)>>;
    std::shared_ptr<ClickObservers> m_clickObservers = std::make_shared<ClickObservers>();
    std::shared_ptr<ClickObservers> m_wheelObservers = std::make_shared<ClickObservers>();
    using WindowObservers = std::map<int, std::function<void(quint32)>>;
    std::shared_ptr<WindowObservers> m_windowObservers = std::make_shared<WindowObservers>();
};

} // namespace Platform::Sim
