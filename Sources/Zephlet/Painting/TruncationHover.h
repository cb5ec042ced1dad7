#pragma once

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "Foundation/Scheduler.h"
#include "Platform/Subscription.h"

// Resting the pointer on a translation that was cut short shows its full
// text in a small tip beside the pointer. Points are global program
// coordinates. Main thread.
class TruncationHover {
public:
    TruncationHover();
    ~TruncationHover();
    TruncationHover(const TruncationHover&) = delete;
    TruncationHover& operator=(const TruncationHover&) = delete;

    // Seconds the pointer must rest on one block.
    double delay = 0.4;
    // The truncated block under a point: its id and full text.
    std::function<std::optional<std::pair<QString, QString>>(const QPointF&)> lookup;
    std::function<void(const QString& text, const QPointF& point)> show;
    std::function<void()> hide;
    // False keeps it from listening to the pointer (an overlay painter that
    // is not on screen).
    bool installsMonitor = true;

    void start();
    void stop();
    bool listening() const { return m_listening; }
    // The pointer moved to `point`.
    void moved(const QPointF& point);

    // Where a tip of `size` goes for the pointer at `mouse` inside the
    // visible area (origin bottom left, y up): right of and below the
    // pointer, 4 points inside the area's edges, above the pointer when
    // there is no room below.
    static QPointF tipOrigin(const QPointF& mouse, const QSizeF& size, const QRectF& visible);

private:
    void reset();

    std::optional<QString> m_current;
    Platform::TimerHandle m_work;
    Platform::Subscription m_monitor;
    bool m_listening = false;
    std::shared_ptr<TruncationHover*> m_self = std::make_shared<TruncationHover*>(this);
};
