#include "Platform/Sim/SimDesktop.h"

#include "Platform/Platform.h"

namespace Platform::Sim {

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

void SimDesktop::launch(const RunningApplication& app) {
    for (RunningApplication& existing : m_apps) {
        if (existing.pid == app.pid) {
            existing = app;
            return;
        }
    }
    m_apps.append(app);
}

void SimDesktop::quit(qint32 pid) {
    m_apps.removeIf([pid](const RunningApplication& a) { return a.pid == pid; });
    m_windows.removeIf([pid](const WindowInfo& w) { return w.ownerPid == pid; });
    if (m_frontmost == pid) m_frontmost.reset();
}

QList<WindowInfo> SimDesktop::onScreenWindows() const {
    QList<WindowInfo> out;
    if (m_listsOwnWindows) out = ownWindows(m_ownPid, QStringLiteral("Zephlet"));
    out += m_windows;
    return out;
}

quint32 SimDesktop::addWindow(WindowInfo window) {
    if (window.number == 0) window.number = m_nextWindow++;
    if (window.ownerName.isEmpty()) {
        if (auto app = application(window.ownerPid)) window.ownerName = app->name;
    }
    m_windows.prepend(window);
    return window.number;
}

void SimDesktop::removeWindow(quint32 number) {
    m_windows.removeIf([number](const WindowInfo& w) { return w.number == number; });
}

void SimDesktop::moveWindow(quint32 number, const QRectF& frame) {
    for (WindowInfo& w : m_windows)
        if (w.number == number) w.frame = frame;
}

Subscription SimDesktop::onChange(std::function<void()> handler) {
    const int id = m_nextObserver++;
    m_observers->emplace(id, std::move(handler));
    std::weak_ptr<Observers> observers = m_observers;
    return Subscription([observers, id] {
        if (auto map = observers.lock()) map->erase(id);
    });
}

void SimDesktop::selectInputSource(const QString& id) {
    m_sourceID = id;
    std::weak_ptr<Observers> observers = m_observers;
    Platform::scheduler().post([observers] {
        auto map = observers.lock();
        if (!map) return;
        // Copy first: a handler may drop its own subscription.
        const auto handlers = *map;
        for (const auto& [id, handler] : handlers)
            if (map->count(id)) handler();
    });
}

} // namespace Platform::Sim
