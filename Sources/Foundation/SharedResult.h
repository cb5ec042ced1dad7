#pragma once

#include <coroutine>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// One result that any number of flows await: `co_await shared` suspends
// until someone calls set(), then every waiter resumes, in the order it came,
// with a copy of the value. Copies share one state. Main thread only; a
// value set once stays (later sets are ignored).
//
// Used where callers share one piece of work that runs on by itself (a
// translation in flight): the work owns a copy and sets it when it ends,
// whatever became of the flow that started it.
template <typename T>
class SharedResult {
    struct State {
        std::optional<T> value;
        std::vector<std::coroutine_handle<>> waiters;
    };

public:
    SharedResult() : m_state(std::make_shared<State>()) {}

    bool isReady() const { return m_state->value.has_value(); }

    void set(T value) {
        if (m_state->value) return;
        m_state->value.emplace(std::move(value));
        // A waiter may start new work that awaits another result; take the
        // list first so that nothing resumed here touches it.
        auto waiters = std::exchange(m_state->waiters, {});
        const auto keep = m_state;
        for (auto handle : waiters)
            handle.resume();
    }

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const { return state->value.has_value(); }
        void await_suspend(std::coroutine_handle<> handle) { state->waiters.push_back(handle); }
        T await_resume() const { return *state->value; }
    };
    Awaiter operator co_await() const { return Awaiter{m_state}; }

private:
    std::shared_ptr<State> m_state;
};
