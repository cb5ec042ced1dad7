#pragma once

#include <QElapsedTimer>

#include "Foundation/Clock.h"
#include "Foundation/Scheduler.h"

namespace Platform::Linux {

class SystemClock final : public Clock {
public:
    SystemClock() { m_timer.start(); }
    double monotonic() const override { return static_cast<double>(m_timer.nsecsElapsed()) / 1e9; }
    QDateTime now() const override { return QDateTime::currentDateTimeUtc(); }

private:
    QElapsedTimer m_timer;
};

// Scheduler on the Qt event loop of the application's main thread.
class QtScheduler final : public Scheduler {
public:
    void post(std::function<void()> work) override;
    TimerHandle after(double seconds, std::function<void()> work) override;
    TimerHandle every(double seconds, std::function<void()> work) override;
    void blockFor(double seconds, bool serveEvents) override;
};

} // namespace Platform::Linux
