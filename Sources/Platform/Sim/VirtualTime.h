#pragma once

#include <QDateTime>

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

#include "Foundation/Clock.h"
#include "Foundation/Scheduler.h"

namespace Platform::Sim {

// Virtual clock and scheduler. Nothing runs until a test calls advance() or
// runPending(); due work then runs in time order (ties in the order it was
// scheduled), and time stands still at each item's due time while it runs.
class VirtualTime final : public Clock, public Scheduler {
public:
    VirtualTime();

    double monotonic() const override;
    QDateTime now() const override;

    void post(std::function<void()> work) override;
    TimerHandle after(double seconds, std::function<void()> work) override;
    TimerHandle every(double seconds, std::function<void()> work) override;
    // Serving events advances time as advance() does; a plain sleep only
    // moves the clock, and work that fell due runs at the next advance.
    void blockFor(double seconds, bool serveEvents) override;

    // Moves time forward by `seconds`, running everything that falls due,
    // including work scheduled by that work.
    void advance(double seconds);
    // Runs everything due now (posted work and zero-delay timers).
    void runPending() { advance(0); }
    // Sets the wall-clock date that corresponds to the current instant.
    void setNow(const QDateTime& date);
    // Number of items waiting (cancelled ones excluded).
    int pendingCount() const;

private:
    struct Item {
        std::function<void()> work;
        std::shared_ptr<bool> cancelled;
        double interval = 0; // > 0 for repeating timers
    };
    TimerHandle schedule(double at, double interval, std::function<void()> work);

    mutable std::recursive_mutex m_mutex;
    double m_now = 0;
    QDateTime m_epochDate;
    std::uint64_t m_sequence = 0;
    std::multimap<std::pair<double, std::uint64_t>, Item> m_items;
};

} // namespace Platform::Sim
