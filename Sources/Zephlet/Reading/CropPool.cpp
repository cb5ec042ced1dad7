#include "Zephlet/Reading/CropPool.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <thread>

namespace ReadingOCR {

namespace {

// Set on the pool's threads and while a caller works on its own batch: a
// nested batch then runs in place instead of waiting for threads that may
// all be waiting themselves.
thread_local bool tInsideBatch = false;

struct Batch {
    const std::function<void(qsizetype)>* job = nullptr;
    qsizetype count = 0;
    std::atomic<qsizetype> next{0};
    std::mutex mutex;
    std::condition_variable allDone;
    qsizetype finished = 0;

    // Takes iterations until none is left. The job is touched only for an
    // iteration actually taken, so a worker that comes late never reaches
    // a job whose caller has returned.
    void work() {
        for (;;) {
            const qsizetype i = next.fetch_add(1);
            if (i >= count) return;
            try {
                (*job)(i);
            } catch (...) {
                // The iteration's result stays unset; the others go on.
            }
            std::lock_guard lock(mutex);
            if (++finished == count) allDone.notify_all();
        }
    }
};

class Pool {
public:
    explicit Pool(int workers) {
        for (int k = 0; k < workers; ++k)
            std::thread([this] { run(); }).detach();
        m_workers = workers;
    }

    int workers() const { return m_workers; }

    void perform(qsizetype count, const std::function<void(qsizetype)>& job) {
        auto batch = std::make_shared<Batch>();
        batch->job = &job;
        batch->count = count;
        const qsizetype helpers = std::min<qsizetype>(count - 1, m_workers);
        {
            std::lock_guard lock(m_mutex);
            for (qsizetype k = 0; k < helpers; ++k)
                m_queue.push_back(batch);
        }
        if (helpers == 1)
            m_wake.notify_one();
        else if (helpers > 1)
            m_wake.notify_all();

        tInsideBatch = true;
        batch->work();
        tInsideBatch = false;
        std::unique_lock lock(batch->mutex);
        batch->allDone.wait(lock, [&] { return batch->finished == batch->count; });
    }

private:
    void run() {
        pthread_setname_np(pthread_self(), "zephlet.crops");
        tInsideBatch = true;
        for (;;) {
            std::shared_ptr<Batch> batch;
            {
                std::unique_lock lock(m_mutex);
                m_wake.wait(lock, [&] { return !m_queue.empty(); });
                batch = std::move(m_queue.front());
                m_queue.pop_front();
            }
            batch->work();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<Batch>> m_queue;
    int m_workers = 0;
};

Pool& pool() {
    // Made on first use and never destroyed: its threads wait for work
    // until the process ends, and each keeps the recogniser it started.
    static Pool* const shared = [] {
        const unsigned cores = std::max(std::thread::hardware_concurrency(), 2u);
        return new Pool(int(std::min(cores, 8u)) - 1);
    }();
    return *shared;
}

} // namespace

void concurrentPerform(qsizetype count, const std::function<void(qsizetype)>& job) {
    if (count <= 0) return;
    if (count == 1 || tInsideBatch) {
        for (qsizetype i = 0; i < count; ++i) {
            try {
                job(i);
            } catch (...) {
            }
        }
        return;
    }
    pool().perform(count, job);
}

int cropPoolWorkers() { return pool().workers(); }

} // namespace ReadingOCR
