/*
 * Records the program's clicks and warps and passes them to the simulated desktop; while refusing,
 * it does neither and answers false.
 */
#include "Platform/Sim/SimPointer.h"

#include "Platform/Sim/SimDesktop.h"
#include "Platform/Sim/SimObservers.h"

namespace Platform::Sim {

SimPointer& SimPointer::of(SimDesktop& desktop) { return attachedTo<SimPointer>(desktop); }

bool SimPointer::click(QPointF point) {
    if (m_refuses) return false;
    m_clicks.append(point);
    m_desktop.click(point);
    notifyLater(m_observers, point);
    return true;
}

bool SimPointer::warp(QPointF point) {
    if (m_refuses) return false;
    m_warps.append(point);
    m_desktop.setPointerLocation(point);
    return true;
}

Subscription SimPointer::onClick(std::function<void(QPointF)> handler) {
    // Ids are never reused, since adding a handler under an id still in the map would be ignored.
    // Rising ids also mean handlers are told in order of subscription.
    return observe(m_observers, m_nextObserver++, std::move(handler));
}

} // namespace Platform::Sim
