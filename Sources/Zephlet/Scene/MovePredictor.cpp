/*
 * Extrapolates a dragged window's origin from a running velocity estimate: predict() updates the
 * last report and the velocity, then lead() turns that velocity into a bounded offset.
 */
#include "Zephlet/Scene/MovePredictor.h"

#include <algorithm>

QPointF MovePredictor::lead() const {
    return QPointF(std::clamp(m_velocity.x() * kLead, -kLargestLead, kLargestLead),
                   std::clamp(m_velocity.y() * kLead, -kLargestLead, kLargestLead));
}

QPointF MovePredictor::predict(const QPointF& origin, double at) {
    const double dt = m_last ? at - m_last->at : 0;
    if (!m_last || dt > kRestart + kTimeSlack) {
        m_last = Report{origin, at};
        m_velocity = QPointF();
        return origin;
    }
    // A report that fails this test leaves m_last alone, so the next spacing is measured from the
    // older report.
    if (dt > kTooClose + kTimeSlack) {
        // The mean of the old estimate and the velocity just measured.
        m_velocity = (m_velocity + (origin - m_last->origin) / dt) * 0.5;
        m_last = Report{origin, at};
    }
    return origin + lead();
}
