/*
 * Feeds closures from a deque to one worker thread, which sleeps on m_wake and reports an empty,
 * idle queue through m_idle. m_mutex guards the deque and both flags but is released while an item
 * runs, so work may queue more work. Shutdown goes in order: drain, set the stop flag, wake, join.
 */
#include "Zephlet/SerialQueue.h"

#include <chrono>
#include <pthread.h>

SerialQueue::SerialQueue(QString label) : m_label(std::move(label)) {
    m_thread = std::thread([this] { run(); });
    pthread_setname_np(m_thread.native_handle(), m_label.left(15).toUtf8().constData());
}

SerialQueue::~SerialQueue() {
    drain(2.0);
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        // Items still waiting after two seconds are dropped, but join still waits for the one that
        // is running.
        m_items.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

bool SerialQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping) return false;
        m_items.push_back(std::move(work));
    }
    m_wake.notify_one();
    return true;
}

void SerialQueue::sync(const std::function<void()>& work) {
    if (isCurrent()) {
        work();
        return;
    }
    std::mutex doneMutex;
    std::condition_variable doneCv;
    bool done = false;
    const bool queued = async([&] {
        work();
        // Notifying under the lock keeps doneCv alive: the waiter owns it on its stack and cannot
        // leave before the lock is released.
        std::lock_guard lock(doneMutex);
        done = true;
        doneCv.notify_all();
    });
    if (!queued) return;
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

bool SerialQueue::drain(double seconds) {
    // The calling item keeps m_busy true, so waiting here could only time out.
    if (isCurrent()) return false;
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, std::chrono::duration<double>(seconds),
                           [this] { return m_items.empty() && !m_busy; });
}

void SerialQueue::run() {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_items.empty(); });
            if (m_items.empty()) return; // stopping
            work = std::move(m_items.front());
            m_items.pop_front();
            // Set under the same lock as the pop, so drain cannot mistake a just-taken item for an
            // idle queue.
            m_busy = true;
        }
        work();
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
            if (m_items.empty()) m_idle.notify_all();
        }
    }
}
