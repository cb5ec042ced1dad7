#include "Foundation/Async.h"
#include "Foundation/DetachedTasks.h"

struct SleepState {
    std::atomic<bool> resumed{false};
    Platform::TimerHandle timer;
    int cancelId = 0;
};

void CancelToken::cancel() const {
    std::map<int, std::function<void()>> callbacks;
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->cancelled.exchange(true)) return;
        callbacks.swap(m_state->callbacks);
    }
    for (auto& [id, callback] : callbacks)
        callback();
}

int CancelToken::onCancel(std::function<void()> callback) const {
    {
        std::lock_guard lock(m_state->mutex);
        if (!m_state->cancelled) {
            const int id = m_state->nextId++;
            m_state->callbacks.emplace(id, std::move(callback));
            return id;
        }
    }
    callback();
    return 0;
}

void CancelToken::removeCallback(int id) const {
    std::lock_guard lock(m_state->mutex);
    m_state->callbacks.erase(id);
}

void SleepAwaiter::await_suspend(std::coroutine_handle<> handle) {
    m_state = std::make_shared<SleepState>();
    auto state = m_state;
    auto resumeOnce = [state, handle] {
        if (!state->resumed.exchange(true)) handle.resume();
    };
    state->timer = Platform::scheduler().after(m_seconds, resumeOnce);
    // Cancellation may come from any thread; resume on the main thread.
    // The timer is left alone here (its handle belongs to the main
    // thread): whichever of the two resumes first wins, and await_resume
    // cancels the timer.
    state->cancelId = m_token.onCancel([resumeOnce] { Platform::scheduler().post(resumeOnce); });
}

void SleepAwaiter::await_resume() {
    if (m_state) {
        m_state->timer.cancel();
        if (m_state->cancelId) m_token.removeCallback(m_state->cancelId);
    }
    m_token.throwIfCancelled();
}

namespace {
std::atomic<std::size_t> gDetachedRunning{0};
} // namespace

std::size_t detachedTasksRunning() { return gDetachedRunning.load(); }

void detach(Task<void>&& task) {
    auto runner = [](Task<void> t) -> QCoro::Task<void> {
        ++gDetachedRunning;
        try {
            co_await std::move(t);
        } catch (const Cancelled&) {
        } catch (...) {
        }
        --gDetachedRunning;
    };
    runner(std::move(task));
}
