#pragma once

// co_await runOn(queue, work): runs blocking work on a serial queue and
// resumes the awaiting flow on the main thread (through the platform
// scheduler) with its result, or rethrows what the work threw.
//
// Name a capturing lambda before the co_await (auto work = [...]{...};
// co_await runOn(queue, std::move(work))): GCC 12 destroys a capturing
// lambda written as a temporary inside a co_await expression twice.
// The work is destroyed on the queue's thread: it must not hold the last
// reference to anything that has to go on another thread (such as the
// owner of the queue itself).

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>

#include "Foundation/Async.h"
#include "Foundation/Scheduler.h"
#include "Foundation/SerialQueue.h"

namespace detail {

template <typename T, typename F>
class QueueAwaiter {
public:
    QueueAwaiter(SerialQueue& queue, F work) : m_queue(queue), m_work(std::move(work)) {}

    bool await_ready() const { return false; }

    void await_suspend(std::coroutine_handle<> handle) {
        auto state = m_state;
        Platform::Scheduler& scheduler = Platform::scheduler();
        // Resumes the flow with an error when the work is refused or dropped
        // unrun (the queue stopped), so no awaiting flow is left hanging.
        auto resumer = std::make_shared<Resumer>(state, scheduler, handle);
        m_queue.async([state, work = std::move(m_work), resumer]() mutable {
            try {
                state->value.emplace(work());
            } catch (...) {
                state->error = std::current_exception();
            }
            resumer->resume();
        });
    }

    T await_resume() {
        if (m_state->error) std::rethrow_exception(m_state->error);
        return std::move(*m_state->value);
    }

private:
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
    };
    class Resumer {
    public:
        Resumer(std::shared_ptr<State> state, Platform::Scheduler& scheduler, std::coroutine_handle<> handle)
            : m_state(std::move(state)), m_scheduler(scheduler), m_handle(handle) {}
        Resumer(const Resumer&) = delete;
        Resumer& operator=(const Resumer&) = delete;
        ~Resumer() {
            if (!m_handle) return;
            m_state->error = std::make_exception_ptr(std::runtime_error("serial queue stopped"));
            resume();
        }
        void resume() {
            const auto handle = std::exchange(m_handle, {});
            if (handle) m_scheduler.post([handle] { handle.resume(); });
        }

    private:
        std::shared_ptr<State> m_state;
        Platform::Scheduler& m_scheduler;
        std::coroutine_handle<> m_handle;
    };
    SerialQueue& m_queue;
    F m_work;
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace detail

template <typename F, typename R = std::invoke_result_t<F&>>
Task<R> runOn(SerialQueue& queue, F work) {
    if constexpr (std::is_void_v<R>) {
        auto wrapped = [w = std::move(work)]() mutable {
            w();
            return std::monostate{};
        };
        co_await detail::QueueAwaiter<std::monostate, decltype(wrapped)>(queue, std::move(wrapped));
    } else {
        co_return co_await detail::QueueAwaiter<R, F>(queue, std::move(work));
    }
}
