#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>

#include "Foundation/Async.h"

// How a watched task ended with an exception.
struct TaskProbeError {
    std::exception_ptr error;

    // A copy of the exception when it is of the given type.
    template <typename E>
    std::optional<E> errorAs() const {
        if (!error) return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
};

// Watches a running task from a test: whether it finished, its value or
// the exception it ended with. Drive time (or the event loop) and look.
template <typename T>
struct TaskProbe : TaskProbeError {
    bool done = false;
    std::optional<T> value;
};

template <>
struct TaskProbe<void> : TaskProbeError {
    bool done = false;
    bool value = false; // finished without an exception
};

template <typename T>
std::shared_ptr<TaskProbe<T>> probe(Task<T>&& task) {
    auto probe = std::make_shared<TaskProbe<T>>();
    [](Task<T> t, std::shared_ptr<TaskProbe<T>> p) -> Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                p->value = true;
            } else {
                p->value.emplace(co_await std::move(t));
            }
        } catch (...) {
            p->error = std::current_exception();
        }
        p->done = true;
    }(std::move(task), probe);
    return probe;
}

// Runs the real event loop until the task ends (for tests against real
// engines on the Linux services), then returns its value or rethrows.
// Gives up after `seconds` so a fault cannot hang the test run.
template <typename T>
T blockingWait(Task<T>&& task, double seconds = 120) {
    auto p = probe(std::move(task));
    QDeadlineTimer deadline(qint64(seconds * 1000));
    while (!p->done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (!p->done) throw std::runtime_error("task did not finish in time");
    if (p->error) std::rethrow_exception(p->error);
    if constexpr (!std::is_void_v<T>) return std::move(*p->value);
}
