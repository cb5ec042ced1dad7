#include "Zephlet/Painting/PanelFollower.h"

#include "Platform/Platform.h"

namespace {
// The true place is taken this long after the last report.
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
    const QPointF predicted = m_predictor.predict(origin, now);
    moveTo(panel, predicted);
    if (predicted == origin) return;
    QPointer<QWidget> weakPanel = panel;
    std::weak_ptr<PanelFollower*> weak = m_self;
    m_snap = Platform::scheduler().after(snapDelay, [weakPanel, weak, origin] {
        auto self = weak.lock();
        if (!self || !*self) return;
        (*self)->m_predictor = MovePredictor();
        if (weakPanel) moveTo(weakPanel, origin);
    });
}

void PanelFollower::place(QWidget* panel, const QPointF& origin) {
    m_snap.cancel();
    m_predictor = MovePredictor();
    moveTo(panel, origin);
}
