#pragma once

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <memory>

#include "Foundation/Scheduler.h"
#include "Zephlet/Scene/MovePredictor.h"

// Keeps a panel on a moving window: moves it to where the window is about
// to be (a short lead of the measured motion) and snaps it to the true
// place shortly after. Origins are the bottom-left corners of frames in the
// program's global coordinates. Main thread.
class PanelFollower {
public:
    PanelFollower() = default;
    ~PanelFollower();
    PanelFollower(const PanelFollower&) = delete;
    PanelFollower& operator=(const PanelFollower&) = delete;

    // The window is at `origin` at `now` (seconds, monotonic).
    void follow(QWidget* panel, const QPointF& origin, double now);
    // Forgets the motion and puts the panel at `origin`.
    void place(QWidget* panel, const QPointF& origin);

    // Where a panel of `size` points is put for a window at `origin`, in
    // Qt's coordinates.
    static QPoint qtPosition(const QPointF& origin, const QSizeF& size);

private:
    static void moveTo(QWidget* panel, const QPointF& origin);

    MovePredictor m_predictor;
    Platform::TimerHandle m_snap;
    std::shared_ptr<PanelFollower*> m_self = std::make_shared<PanelFollower*>(this);
};
