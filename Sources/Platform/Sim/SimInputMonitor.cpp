/*
 * Simulates global input: setters update the readable state at once, and events are posted to the
 * scheduler for delivery later. Handlers live in a shared State that posted events and
 * subscriptions reference only weakly, so either may outlive the monitor and then does nothing.
 */
#include "Platform/Sim/SimInputMonitor.h"

#include "Platform/Platform.h"

namespace Platform::Sim {

Subscription SimInputMonitor::onModifiers(std::function<void(std::uint64_t)> handler) {
    const int id = m_state->next++;
    m_state->modifierHandlers.append({id, std::move(handler)});
    std::weak_ptr<State> weak = m_state;
    return Subscription([weak, id] {
        if (auto state = weak.lock()) state->modifierHandlers.removeIf([id](const auto& h) { return h.first == id; });
    });
}

Subscription SimInputMonitor::onMouse(std::function<void(const MouseEvent&)> handler, bool moves) {
    const int id = m_state->next++;
    m_state->mouseHandlers.append({id, moves, std::move(handler)});
    std::weak_ptr<State> weak = m_state;
    return Subscription([weak, id] {
        if (auto state = weak.lock()) state->mouseHandlers.removeIf([id](const auto& h) { return h.id == id; });
    });
}

void SimInputMonitor::setModifiers(std::uint64_t flags, bool notify) {
    // currentModifiers changes now, ahead of the event. Each posted event carries its own flags,
    // so two quick changes deliver both values in turn.
    m_modifiers = flags;
    if (!notify) return;
    std::weak_ptr<State> weak = m_state;
    Platform::scheduler().post([weak, flags] {
        auto state = weak.lock();
        if (!state) return;
        // Iterates over a copy because a handler may add or remove listeners; one removed during
        // delivery still receives this event.
        const auto handlers = state->modifierHandlers;
        for (const auto& h : handlers) h.second(flags);
    });
}

void SimInputMonitor::send(const MouseEvent& event) {
    std::weak_ptr<State> weak = m_state;
    Platform::scheduler().post([weak, event] {
        auto state = weak.lock();
        if (!state) return;
        // A drag counts as movement, so a listener registered with moves false hears button events
        // only.
        const bool move = event.kind == MouseKind::moved || event.kind == MouseKind::leftDragged;
        const auto handlers = state->mouseHandlers;
        for (const auto& h : handlers)
            if (h.moves || !move) h.handler(event);
    });
}

void SimInputMonitor::move(const QPointF& point) {
    // After leftDown and until leftUp, the same movement is reported as leftDragged.
    send({m_buttons & leftButton ? MouseKind::leftDragged : MouseKind::moved, point});
}

void SimInputMonitor::leftDown(const QPointF& point) {
    m_buttons |= leftButton;
    m_sinceLeft = 0;
    send({MouseKind::leftDown, point});
}

void SimInputMonitor::leftUp(const QPointF& point) {
    m_buttons &= ~leftButton;
    send({MouseKind::leftUp, point});
}

void SimInputMonitor::rightDown(const QPointF& point) {
    m_sinceRight = 0;
    send({MouseKind::rightDown, point});
}

// These ages do not grow with time. They start at infinity, meaning no such input yet, and a
// button press resets its own to zero; the key's age changes only here.
void SimInputMonitor::setSecondsSince(double keyDown, double leftDown, double rightDown) {
    m_sinceKey = keyDown;
    m_sinceLeft = leftDown;
    m_sinceRight = rightDown;
}

} // namespace Platform::Sim
