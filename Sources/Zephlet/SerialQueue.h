#pragma once

#include <QString>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// A named serial background queue: work runs one item at a time, in the
// order it was queued, on one thread of its own.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    ~SerialQueue(); // drains with a bounded wait, then stops
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }

    // Returns false (and drops the work) once the queue is stopping.
    bool async(std::function<void()> work);
    // Runs `work` on the queue and waits for it. Runs inline when called
    // from the queue's own thread, so nested calls cannot deadlock.
    void sync(const std::function<void()>& work);
    // Waits until everything queued so far has run, or until `seconds`
    // pass. Returns whether the queue was drained.
    bool drain(double seconds);
    bool isCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    void run();

    QString m_label;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::function<void()>> m_items;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};
