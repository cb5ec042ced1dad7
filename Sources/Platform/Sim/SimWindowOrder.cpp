/*
 * Keeps one front-to-back list of window numbers that merges the desktop's other windows with this
 * program's own. The desktop is not observed; sync() reconciles the list with it at the start of
 * each query or reordering. Own windows enter through orderAbove() and stay until forget(), since
 * the desktop's list does not vouch for them.
 */
#include "Platform/Sim/SimWindowOrder.h"

#include <QGuiApplication>
#include <QWindow>

#include "Platform/Platform.h"
#include "Platform/Sim/SimDesktop.h"

namespace Platform::Sim {

void SimWindowOrder::sync() {
    const QList<WindowInfo> others = m_desktop.otherWindows();
    QList<quint32> present;
    for (const WindowInfo& w : others) present.append(w.number);
    m_stack.removeIf([&](quint32 n) { return !present.contains(n) && !m_ours.contains(n); });
    // Windows added since come in front, in the desktop's order.
    qsizetype at = 0;
    // New windows keep their relative order: with [A, B] stacked and C, D new, the result is [C,
    // D, A, B].
    for (quint32 n : present)
        if (!m_stack.contains(n)) m_stack.insert(at++, n);
}

void SimWindowOrder::orderAbove(quint32 ours, quint32 other) {
    m_orders.append({ours, other});
    sync();
    // Removed before the lookup, so that the index found for the other window is still right at
    // the insertion.
    m_stack.removeAll(ours);
    if (!m_ours.contains(ours)) m_ours.append(ours);
    const qsizetype below = m_stack.indexOf(other);
    // Inserting at the other window's index puts ours directly in front: ordering 9 above 7 in [5,
    // 7] gives [5, 9, 7]. If the other window is unknown, ours goes to the very front.
    m_stack.insert(below < 0 ? 0 : below, ours);
}

void SimWindowOrder::raise(quint32 number, bool told) {
    sync();
    // A number that is not in the stack is not added, though observers are still told.
    if (m_stack.removeAll(number) > 0) m_stack.prepend(number);
    if (told) m_desktop.stackChanged();
}

void SimWindowOrder::forget(quint32 ours) {
    m_ours.removeAll(ours);
    m_stack.removeAll(ours);
}

QList<quint32> SimWindowOrder::stack() {
    sync();
    return m_stack;
}

std::optional<WindowOrder::TopWindow> SimWindowOrder::topWindowAt(const QPointF& point) {
    sync();
    const QList<WindowInfo> others = m_desktop.otherWindows();
    for (quint32 n : m_stack) {
        if (m_ours.contains(n)) {
            // Without an application object there are no Qt windows to ask for geometry, so our
            // entries are passed over.
            if (!QGuiApplication::instance()) continue;
            for (QWindow* window : QGuiApplication::topLevelWindows()) {
                if (windowNumber(window) != n || !window->isVisible()) continue;
                if (Coordinates::fromQt(window->geometry()).contains(point)) return TopWindow{n, true};
            }
            continue;
        }
        for (const WindowInfo& w : others)
            if (w.number == n && w.frame.contains(point)) return TopWindow{n, false};
    }
    return std::nullopt;
}

Subscription SimWindowOrder::onCompositingChange(std::function<void(bool)> handler) {
    const int id = m_nextHandler++;
    m_handlers->append({id, std::move(handler)});
    std::weak_ptr<QList<std::pair<int, std::function<void(bool)>>>> weak = m_handlers;
    return Subscription([weak, id] {
        if (auto handlers = weak.lock()) handlers->removeIf([id](const auto& h) { return h.first == id; });
    });
}

void SimWindowOrder::setCompositing(bool on) {
    // Setting the current state again sends no notice.
    if (m_compositing == on) return;
    m_compositing = on;
    std::weak_ptr<QList<std::pair<int, std::function<void(bool)>>>> weak = m_handlers;
    Platform::scheduler().post([weak, on] {
        auto handlers = weak.lock();
        if (!handlers) return;
        // Handlers may subscribe or unsubscribe while being called, so the loop runs over a copy;
        // one removed during the round is still called in it.
        const auto copy = *handlers;
        for (const auto& h : copy) h.second(on);
    });
}

} // namespace Platform::Sim
