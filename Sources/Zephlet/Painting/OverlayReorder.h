#pragma once

#include <functional>

#include "Foundation/Scheduler.h"
#include "Platform/Subscription.h"

// Keeps panels laid over another application's window above it. Only a
// change of the desktop's stack can put that window over them: `reorder`
// runs when the desktop reports one, and on a timer for what it may not
// report, every 0.25 s; where the desktop's notices are complete (X11
// tells every restack of the root's children) there is no timer. Main
// thread.
class OverlayReorder {
public:
    static constexpr double kTick = 0.25;

    OverlayReorder() = default;
    ~OverlayReorder() { stop(); }
    OverlayReorder(const OverlayReorder&) = delete;
    OverlayReorder& operator=(const OverlayReorder&) = delete;

    // Starts, unless already running (the first `reorder` stays).
    // `reorder` must guard against its owner's end itself.
    void start(const std::function<void()>& reorder);
    void stop();
    bool running() const { return m_running; }
    // The timer's interval (0 while stopped, and where the notices alone
    // bring every reorder).
    double interval() const { return m_interval; }

private:
    Platform::TimerHandle m_timer;
    Platform::Subscription m_stackWatch;
    double m_interval = 0;
    bool m_running = false;
};
