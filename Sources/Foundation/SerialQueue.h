#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// A named serial background queue: work runs one item at a time, in the
// order it was queued, on one thread of its own.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    // Drains with a bounded wait, then stops. Safe to run on the queue's own
    // thread (the last owner released by a work item): the thread then ends
    // by itself after that item.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const QString& label() const { return m_label; }

    // Drops what has not started, lets the running item finish and ends the
    // thread (waiting for it unless called from it). Later work is refused.
    // For owners that go while others may still hold the queue.
    void stop();

    // Returns false (and drops the work) once the queue is stopping.
    bool async(std::function<void()> work);
    // Runs `work` on the queue and waits for it. Runs inline when called
    // from the queue's own thread, so nested calls cannot deadlock.
    void sync(const std::function<void()>& work);
    // Waits until everything queued so far has run, or until `seconds`
    // pass. Returns whether the queue was drained.
    bool drain(double seconds);
    bool isCurrent() const { return std::this_thread::get_id() == m_threadId; }

private:
    // Shared with the thread, so it outlives the queue object when the
    // queue is destroyed from its own thread.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::condition_variable idle;
        std::deque<std::function<void()>> items;
        bool busy = false;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<State>& state);

    QString m_label;
    std::shared_ptr<State> m_state;
    std::thread m_thread;
    std::thread::id m_threadId;
};
