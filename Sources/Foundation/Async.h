#pragma once

// The asynchronous model of the program: flows are C++20 coroutines
// returning Task<T> (QCoro's task). Cancellation is ours: a CancelToken is
// handed into a flow; a cancelled flow ends by throwing Cancelled, which
// callers treat as a plain cancellation, never as a failure. Sleeps and
// time-outs go through the platform Scheduler, so virtual time drives them
// in tests.

#include <QCoro/QCoroTask>

#include <atomic>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

#include "Foundation/Scheduler.h"

template <typename T = void>
using Task = QCoro::Task<T>;

struct Cancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

// A shared cancellation flag with callbacks. Copies share one state. A
// default-constructed token is a real token that is simply never cancelled
// unless someone calls cancel() on it or a copy.
class CancelToken {
public:
    CancelToken() : m_state(std::make_shared<State>()) {}

    void cancel() const;
    bool isCancelled() const { return m_state->cancelled.load(); }
    void throwIfCancelled() const {
        if (isCancelled()) throw Cancelled();
    }
    // Runs `callback` once on cancel (at once, when already cancelled).
    // Returns an id for removeCallback().
    int onCancel(std::function<void()> callback) const;
    void removeCallback(int id) const;

private:
    struct State {
        std::atomic<bool> cancelled{false};
        std::mutex mutex;
        int nextId = 1;
        std::map<int, std::function<void()>> callbacks;
    };
    std::shared_ptr<State> m_state;
};

// co_await sleepFor(seconds, token): resumes on the main thread after the
// given time on the platform scheduler; throws Cancelled when the token is
// cancelled before or during the wait.
class SleepAwaiter {
public:
    SleepAwaiter(double seconds, CancelToken token) : m_seconds(seconds), m_token(std::move(token)) {}
    bool await_ready() const { return m_token.isCancelled(); }
    void await_suspend(std::coroutine_handle<> handle);
    void await_resume();

private:
    double m_seconds;
    CancelToken m_token;
    std::shared_ptr<struct SleepState> m_state;
};

inline SleepAwaiter sleepFor(double seconds, CancelToken token = {}) { return {seconds, std::move(token)}; }

// Starts a task and drops its result; an exception other than Cancelled is
// swallowed here because the flow is expected to report its own failures.
void detach(Task<void>&& task);
