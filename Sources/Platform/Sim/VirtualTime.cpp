/*
 * Keeps a clock that moves only on request and a queue of work sorted by due time, then by
 * sequence number. Scheduling calls add entries to the queue, and advance() takes them out one by
 * one, setting the clock to each due time before running the work. The mutex is recursive because
 * the scheduling calls hold it while schedule() locks it again.
 */
#include "Platform/Sim/VirtualTime.h"

#include <cmath>

namespace Platform::Sim {

VirtualTime::VirtualTime()
    : m_epochDate(QDateTime(QDate(2025, 1, 31), QTime(9, 0, 0), Qt::UTC)) {}

double VirtualTime::monotonic() const {
    std::lock_guard lock(m_mutex);
    return m_now;
}

QDateTime VirtualTime::now() const {
    std::lock_guard lock(m_mutex);
    return m_epochDate.addMSecs(static_cast<qint64>(std::llround(m_now * 1000.0)));
}

void VirtualTime::setNow(const QDateTime& date) {
    std::lock_guard lock(m_mutex);
    // The date is stored as that of time 0: at 2.5 s, setting 10:00:00 stores 09:59:57.500. Timers
    // are not affected.
    m_epochDate = date.toUTC().addMSecs(-static_cast<qint64>(std::llround(m_now * 1000.0)));
}

TimerHandle VirtualTime::schedule(double at, double interval, std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    auto cancelled = std::make_shared<bool>(false);
    m_items.emplace(std::make_pair(at, m_sequence++), Item{std::move(work), cancelled, interval});
    return TimerHandle(cancelled);
}

void VirtualTime::post(std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    schedule(m_now, 0, std::move(work));
}

TimerHandle VirtualTime::after(double seconds, std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    return schedule(m_now + std::max(0.0, seconds), 0, std::move(work));
}

TimerHandle VirtualTime::every(double seconds, std::function<void()> work) {
    std::lock_guard lock(m_mutex);
    // An interval of 0 would mark the item as one-shot, so it is kept above that.
    const double interval = std::max(seconds, 1e-6);
    return schedule(m_now + interval, interval, std::move(work));
}

void VirtualTime::advance(double seconds) {
    double target;
    {
        std::lock_guard lock(m_mutex);
        target = m_now + std::max(0.0, seconds);
    }
    for (;;) {
        Item item;
        {
            std::lock_guard lock(m_mutex);
            auto it = m_items.begin();
            while (it != m_items.end() && *it->second.cancelled) it = m_items.erase(it);
            if (it == m_items.end() || it->first.first > target) break;
            // Work that fell due during a plain sleep runs at the present time, as the clock must
            // not go back.
            m_now = std::max(m_now, it->first.first);
            item = std::move(it->second);
            m_items.erase(it);
            if (item.interval > 0) {
                // Re-arm before running so the work may cancel itself.
                m_items.emplace(std::make_pair(m_now + item.interval, m_sequence++),
                                Item{item.work, item.cancelled, item.interval});
            }
        }
        // Runs with this loop's lock released, so other threads can schedule meanwhile.
        item.work();
    }
    std::lock_guard lock(m_mutex);
    // Work may have advanced time itself, past our target: never go back.
    m_now = std::max(m_now, target);
}

void VirtualTime::blockFor(double seconds, bool serveEvents) {
    if (serveEvents) {
        advance(seconds);
        return;
    }
    std::lock_guard lock(m_mutex);
    m_now += std::max(0.0, seconds);
}

int VirtualTime::pendingCount() const {
    std::lock_guard lock(m_mutex);
    int n = 0;
    for (const auto& [key, item] : m_items)
        if (!*item.cancelled) ++n;
    return n;
}

} // namespace Platform::Sim
