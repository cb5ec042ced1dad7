#pragma once

#include <QPointF>

#include <optional>

// Where a dragged window is about to be: a smoothed velocity of its reported
// origins, and a short lead along it. Reports reach the watch a little late,
// so a panel put exactly at the last report trails the window; one put at
// the prediction keeps up. Origins in points, times in seconds of one
// monotonic clock.
class MovePredictor {
public:
    // The origin at which to show a panel now for a window reported at
    // `origin` at time `at`.
    QPointF predict(const QPointF& origin, double at);

    QPointF velocity() const { return m_velocity; }

    // Reports further apart than this start the motion over.
    static constexpr double kRestart = 0.1;
    // Reports closer than this (or running backwards) measure nothing.
    static constexpr double kTooClose = 0.002;
    // How far ahead of the report, in seconds of motion and at most in points.
    static constexpr double kLead = 0.016;
    static constexpr double kLargestLead = 40;
    // Times are differences of doubles: 1.012 - 1.01 comes out a hair over
    // 0.002. Spacings within this of a bound count as on it.
    static constexpr double kTimeSlack = 1e-9;

private:
    QPointF lead() const;

    struct Report {
        QPointF origin;
        double at = 0;
    };
    std::optional<Report> m_last;
    QPointF m_velocity;
};
