#pragma once

// The program's time lives in the bottom layer so that tasks and queues can
// sleep and post without knowing the platform; the platform layer provides
// the implementations (Qt timers, or virtual time in tests).

#include <functional>
#include <memory>

namespace Platform {

// A handle to scheduled work. Cancelling is idempotent and safe after the
// work has run; dropping the handle does not cancel. Cancel on the main
// thread, where the work runs (the flag is not atomic).
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<bool> cancelled) : m_cancelled(std::move(cancelled)) {}
    void cancel() const {
        if (m_cancelled) *m_cancelled = true;
    }
    bool isCancelled() const { return m_cancelled && *m_cancelled; }
    bool isValid() const { return m_cancelled != nullptr; }

private:
    std::shared_ptr<bool> m_cancelled;
};

// Runs work on the main thread: now (next turn of the loop), after a delay,
// or repeatedly. Every timer, time-out, poll and sleep of the program goes
// through this, so tests can drive it on virtual time.
class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Next turn of the main loop. May be called from any thread.
    virtual void post(std::function<void()> work) = 0;
    // Once, after `seconds` (main thread only).
    virtual TimerHandle after(double seconds, std::function<void()> work) = 0;
    // Every `seconds` until cancelled; first run after one interval.
    virtual TimerHandle every(double seconds, std::function<void()> work) = 0;
    // Holds the calling (main) thread for `seconds`. With `serveEvents` the
    // main loop keeps running meanwhile (timers fire, posted work runs);
    // without it the thread just sleeps. Only for the rare waits that must
    // finish before anything is shown (the single-instance decision).
    virtual void blockFor(double seconds, bool serveEvents) = 0;
};

// The current scheduler (the installed platform services' one).
Scheduler& scheduler();

} // namespace Platform
