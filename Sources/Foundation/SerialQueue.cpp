#include "Foundation/SerialQueue.h"

#include <chrono>
#include <pthread.h>

SerialQueue::SerialQueue(QString label) : m_label(std::move(label)), m_state(std::make_shared<State>()) {
    m_thread = std::thread([state = m_state] { run(state); });
    m_threadId = m_thread.get_id();
    pthread_setname_np(m_thread.native_handle(), m_label.left(15).toUtf8().constData());
}

SerialQueue::~SerialQueue() {
    if (!isCurrent()) drain(2.0);
    stop();
}

void SerialQueue::stop() {
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        dropped.swap(m_state->items);
        m_state->wake.notify_all();
    }
    if (!m_thread.joinable()) return;
    if (isCurrent())
        m_thread.detach();
    else
        m_thread.join();
}

bool SerialQueue::async(std::function<void()> work) {
    // Signalled before the lock is released: from then on the item may run
    // and drop the queue's last owner, so neither this object nor its state
    // may be touched afterwards.
    std::lock_guard lock(m_state->mutex);
    if (m_state->stopping) return false;
    m_state->items.push_back(std::move(work));
    m_state->wake.notify_one();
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
        std::lock_guard lock(doneMutex);
        done = true;
        doneCv.notify_all();
    });
    if (!queued) return;
    std::unique_lock lock(doneMutex);
    doneCv.wait(lock, [&] { return done; });
}

bool SerialQueue::drain(double seconds) {
    if (isCurrent()) return false;
    std::unique_lock lock(m_state->mutex);
    return m_state->idle.wait_for(lock, std::chrono::duration<double>(seconds),
                                  [this] { return m_state->items.empty() && !m_state->busy; });
}

void SerialQueue::run(const std::shared_ptr<State>& state) {
    for (;;) {
        std::function<void()> work;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&] { return state->stopping || !state->items.empty(); });
            if (state->items.empty()) return; // stopping
            work = std::move(state->items.front());
            state->items.pop_front();
            state->busy = true;
        }
        work();
        work = nullptr; // release captures (possibly the queue's last owner) before the state is read
        {
            std::lock_guard lock(state->mutex);
            state->busy = false;
            if (state->items.empty()) state->idle.notify_all();
        }
    }
}
