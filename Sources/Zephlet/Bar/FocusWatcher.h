#pragma once

#include <QPointF>

#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Scheduler.h"
#include "Platform/Subscription.h"
#include "Zephlet/Bar/Resident.h"

// Turns application switches, mouse clicks and a timer into reasons to look
// at the focus again. Every call of `onChange` happens on the main thread:
// an activation at once, a click 0.15 s after the press (the application
// moves its focus first), a poll every 0.3 s while started.
class FocusWatcher {
public:
    static constexpr double kPollSeconds = 0.3;
    static constexpr double kClickDelay = 0.15;

    FocusWatcher();
    ~FocusWatcher();
    FocusWatcher(const FocusWatcher&) = delete;
    FocusWatcher& operator=(const FocusWatcher&) = delete;

    std::function<void(Resident::Trigger)> onChange = [](Resident::Trigger) {};

    // Does nothing when started already.
    void start();
    // Safe when stopped; keeps `lastClick`.
    void stop();
    bool isStarted() const { return m_timer.isValid(); }
    // Where the last left mouse press happened (global coordinates, y up),
    // kept across stop and start.
    std::optional<QPointF> lastClick() const { return m_lastClick; }

private:
    void fire(Resident::Trigger trigger);

    Platform::Subscription m_activationObserver;
    Platform::Subscription m_clickMonitor;
    Platform::TimerHandle m_timer;
    std::optional<QPointF> m_lastClick;
    // Lets delayed work find out that the watcher is gone.
    std::shared_ptr<FocusWatcher*> m_self;
};
