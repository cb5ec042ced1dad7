#include "Zephlet/Painting/PanelFollower.h"

#include <algorithm>

#include "Platform/Platform.h"

namespace {
// How far ahead a move is predicted, and how far at most.
constexpr double lead = 0.016;
constexpr double largestLead = 40;
constexpr double snapDelay = 0.05;
} // namespace

PanelFollower::~PanelFollower() {
    m_snap.cancel();
    *m_self = nullptr;
}

QPoint PanelFollower::qtPosition(const QPointF& origin, const QSizeF& size) {
    return Platform::Coordinates::toQt(QRectF(origin, size)).topLeft();
}

void PanelFollower::moveTo(QWidget* panel, const QPointF& origin) {
    if (!panel) return;
    const QPoint target = qtPosition(origin, QSizeF(panel->size()));
    if (panel->pos() != target) panel->move(target);
}

void PanelFollower::follow(QWidget* panel, const QPointF& origin, double now) {
    m_snap.cancel();
    QPointF predicted = origin;
    if (m_lastOrigin && now > m_lastTime) {
        const QPointF velocity = (origin - *m_lastOrigin) / (now - m_lastTime);
        predicted += QPointF(std::clamp(velocity.x() * lead, -largestLead, largestLead),
                             std::clamp(velocity.y() * lead, -largestLead, largestLead));
    }
    m_lastOrigin = origin;
    m_lastTime = now;
    moveTo(panel, predicted);
    if (predicted == origin) return;
    QPointer<QWidget> weakPanel = panel;
    std::weak_ptr<PanelFollower*> weak = m_self;
    m_snap = Platform::scheduler().after(snapDelay, [weakPanel, weak, origin] {
        auto self = weak.lock();
        if (!self || !*self || !weakPanel) return;
        (*self)->m_lastOrigin.reset();
        moveTo(weakPanel, origin);
    });
}

void PanelFollower::place(QWidget* panel, const QPointF& origin) {
    m_snap.cancel();
    m_lastOrigin.reset();
    moveTo(panel, origin);
}
