/*
 * Keeps displays, applications and windows in memory and answers the platform interfaces' queries
 * from them. Changes take effect at once; those that are announced then go through notifyLater, so
 * a handler running on a later turn reads state that is already updated. Windows sit in one list
 * from front to back, while minimised ones are noted in a separate set of numbers, so the window
 * queries have to combine the two. The observer lists share one id counter.
 */
#include "Platform/Sim/SimDesktop.h"

#include "Platform/Platform.h"
#include "Platform/Sim/SimObservers.h"

namespace Platform::Sim {

// m_apps reads m_ownPid, which works because the header declares m_ownPid earlier: members
// initialise in declaration order, before this list's m_apps entry runs.
SimDesktop::SimDesktop()
    : m_screens({Screen{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 875), 2}}), m_pointer(720, 450),
      m_apps({RunningApplication{m_ownPid, QStringLiteral("com.zephlet.mac"), QStringLiteral("Zephlet")}}),
      m_sourceID(kKeyboardLayoutPrefix + QStringLiteral("US")) {}

QRectF SimDesktop::mainQtGeometry() const {
    // The main display sits at Qt's origin.
    if (m_screens.isEmpty()) return {};
    return QRectF(QPointF(0, 0), m_screens.first().frame.size());
}

std::optional<RunningApplication> SimDesktop::frontmostApplication() const {
    if (!m_frontmost) return std::nullopt;
    return application(*m_frontmost);
}

// Replacing in place keeps the application's position in the list and never leaves two entries
// with one pid.
void SimDesktop::launch(const RunningApplication& app) {
    for (RunningApplication& existing : m_apps) {
        if (existing.pid == app.pid) {
            existing = app;
            return;
        }
    }
    m_apps.append(app);
}

// Silent: neither window nor activation observers hear of it.
void SimDesktop::quit(qint32 pid) {
    m_apps.removeIf([pid](const RunningApplication& a) { return a.pid == pid; });
    m_windows.removeIf([pid](const WindowInfo& w) { return w.ownerPid == pid; });
    if (m_frontmost == pid) m_frontmost.reset();
}

QList<WindowInfo> SimDesktop::onScreenWindows() const {
    QList<WindowInfo> out;
    // An unreadable list looks empty here, while presence() answers nullopt, so only presence()
    // tells "cannot know" from "no windows".
    if (!m_listReadable) return out;
    if (m_listsOwnWindows) out = ownWindows(m_ownPid, QStringLiteral("Zephlet"));
    for (const WindowInfo& w : m_windows)
        if (w.onScreen && !m_minimized.count(w.number)) out += w;
    return out;
}

std::optional<WindowInfo> SimDesktop::window(quint32 number) const {
    // Iterates by copy, so clearing onScreen below changes the answer only and the stored flag
    // survives for restoreWindow.
    for (WindowInfo w : m_windows) {
        if (w.number != number) continue;
        if (m_minimized.count(number)) w.onScreen = false;
        return w;
    }
    return WindowList::window(number); // this program's own
}

void SimDesktop::setWindowOnScreen(quint32 number, bool onScreen) {
    for (WindowInfo& w : m_windows)
        if (w.number == number) w.onScreen = onScreen;
    windowChanged(number);
}

quint32 SimDesktop::addWindow(WindowInfo window) {
    // Zero asks for a number: the first such window gets 100, the next 101.
    if (window.number == 0) window.number = m_nextWindow++;
    if (window.ownerName.isEmpty()) {
        if (auto app = application(window.ownerPid)) window.ownerName = app->name;
    }
    m_windows.prepend(window);
    return window.number;
}

// Drops the window without telling observers; closeWindow is the variant that announces it.
void SimDesktop::removeWindow(quint32 number) {
    m_windows.removeIf([number](const WindowInfo& w) { return w.number == number; });
}

void SimDesktop::moveWindow(quint32 number, const QRectF& frame) {
    for (WindowInfo& w : m_windows)
        if (w.number == number) w.frame = frame;
    windowChanged(number);
}

void SimDesktop::minimizeWindow(quint32 number) {
    // Kept apart from onScreen: a window already off screen stays so after being minimised and
    // restored.
    m_minimized.insert(number);
    windowChanged(number);
}

void SimDesktop::restoreWindow(quint32 number) {
    m_minimized.erase(number);
    windowChanged(number);
}

void SimDesktop::closeWindow(quint32 number) {
    // Removal precedes the notice, so an observer that calls presence() no longer finds the window
    // in m_windows.
    removeWindow(number);
    m_minimized.erase(number);
    windowChanged(number);
}

std::optional<WindowList::Presence> SimDesktop::presence(quint32 number) const {
    if (!m_listReadable) return std::nullopt;
    for (const WindowInfo& w : m_windows) {
        if (w.number != number) continue;
        // The window exists but has no visible frame, so a hidden window is distinct from a closed
        // one.
        if (m_minimized.count(number) || !w.onScreen) return Presence{true, std::nullopt};
        return Presence{true, w.frame};
    }
    // Not among the other applications' windows, so the base class is asked; if it has no answer,
    // the window counts as gone.
    return WindowList::presence(number).value_or(Presence{false, std::nullopt});
}


Subscription SimDesktop::onChange(std::function<void()> handler) {
    return observe(m_observers, m_nextObserver++, std::move(handler));
}

void SimDesktop::selectInputSource(const QString& id) {
    m_sourceID = id;
    notifyLater(m_observers);
}

Subscription SimDesktop::onActivation(std::function<void()> handler) {
    return observe(m_activationObservers, m_nextObserver++, std::move(handler));
}

// Accepts a pid without checking that it is running; requestActivation makes that check first.
void SimDesktop::activate(qint32 pid) {
    m_frontmost = pid;
    notifyLater(m_activationObservers);
}

bool SimDesktop::requestActivation(qint32 pid) {
    // Recorded before the check, so refused requests appear in activationRequests too.
    m_activationRequests.append(pid);
    if (!application(pid)) return false;
    activate(pid);
    return true;
}

Subscription SimDesktop::onLeftMouseDown(std::function<void(QPointF)> handler) {
    return observe(m_clickObservers, m_nextObserver++, std::move(handler));
}

void SimDesktop::click(QPointF point) {
    // The pointer moves immediately, the notice comes later: after two clicks in one turn,
    // pointerLocation already gives the second point while the first is being delivered.
    m_pointer = point;
    notifyLater(m_clickObservers, point);
}

Subscription SimDesktop::onScrollWheel(std::function<void(QPointF)> handler) {
    return observe(m_wheelObservers, m_nextObserver++, std::move(handler));
}

void SimDesktop::scrollWheel(QPointF point) {
    m_pointer = point;
    notifyLater(m_wheelObservers, point);
}

Subscription SimDesktop::onWindowChanged(quint32 number, std::function<void()> handler) {
    // Observers of all windows share one list, so each handler is wrapped in a filter on its own
    // window number.
    return observe(m_windowObservers, m_nextObserver++, [number, handler](quint32 changed) {
        if (changed == number) handler();
    });
}

void SimDesktop::windowChanged(quint32 number) { notifyLater(m_windowObservers, number); }

Subscription SimDesktop::onStackChanged(std::function<void()> handler) {
    return observe(m_stackObservers, m_nextObserver++, std::move(handler));
}

void SimDesktop::stackChanged() { notifyLater(m_stackObservers); }

} // namespace Platform::Sim
