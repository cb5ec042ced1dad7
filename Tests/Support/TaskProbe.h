#pragma once

#include <exception>
#include <memory>
#include <optional>

#include "Zephlet/Async.h"

// Starts a task and keeps what it ends with, so a test can look at it
// after driving time or the event loop.
template <typename T>
class TaskProbe {
public:
    explicit TaskProbe(Task<T>&& task) : m_state(std::make_shared<State>()) { run(std::move(task), m_state); }

    bool done() const { return m_state->done; }
    bool threw() const { return m_state->error != nullptr; }
    std::exception_ptr error() const { return m_state->error; }
    T& value() { return *m_state->value; }
    bool hasValue() const { return m_state->value.has_value(); }

private:
    struct State {
        bool done = false;
        std::optional<T> value;
        std::exception_ptr error;
    };
    static Task<void> run(Task<T> task, std::shared_ptr<State> state) {
        try {
            state->value.emplace(co_await std::move(task));
        } catch (...) {
            state->error = std::current_exception();
        }
        state->done = true;
    }
    std::shared_ptr<State> m_state;
};

template <typename T>
TaskProbe<T> probe(Task<T>&& task) {
    return TaskProbe<T>(std::move(task));
}

// Whether an exception is of type E.
template <typename E>
bool holds(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const E&) {
        return true;
    } catch (...) {
        return false;
    }
}
