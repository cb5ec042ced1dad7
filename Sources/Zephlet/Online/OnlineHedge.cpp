/*
 * Runs one online request with at most one repeat, under a deadline. run() starts the attempts and
 * timers as child tasks that share a Group; each child ends by pushing one Event, and the run's
 * loop takes these one at a time and decides whether to wait, start the second attempt or finish.
 * Finishing cancels the group's token, which tells the children still at work to stop.
 */
#include "Zephlet/Online/OnlineHedge.h"

#include <algorithm>
#include <coroutine>
#include <deque>

#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Online/RelayTranslator.h"

namespace OnlineHedge {

namespace {

struct Event {
    enum Kind { done, hedgeTime, deadline, cancelled };
    Kind kind = done;
    int attempt = 0;
    std::optional<OnlineResult> success;
    std::exception_ptr error;
};

// The group of one run: its child tasks end by pushing one event each; the
// run takes them in the order they finish. Children hold the group, so a
// child that ends after the run still has somewhere to put its event.
struct Group {
    CancelToken token; // cancels every child
    std::deque<Event> events;
    int outstanding = 0; // children that have not pushed their event
    std::coroutine_handle<> waiter;

    // The count and the queue are updated before wake(), because wake() resumes the run on the
    // spot and the run reads both.
    void push(Event event) {
        --outstanding;
        events.push_back(std::move(event));
        wake();
    }
    void wake() {
        // The waiter is cleared before it is resumed: the run may wait again during resume() and
        // store a new handle, which must not be overwritten.
        if (auto handle = std::exchange(waiter, {})) handle.resume();
    }

    // co_await next(): the next event, or nothing when no child is left.
    struct Next {
        Group& group;
        bool await_ready() const { return !group.events.empty() || group.outstanding == 0; }
        void await_suspend(std::coroutine_handle<> handle) { group.waiter = handle; }
        std::optional<Event> await_resume() {
            if (group.events.empty()) return std::nullopt;
            Event event = std::move(group.events.front());
            group.events.pop_front();
            return event;
        }
    };
    Next next() { return Next{*this}; }
};

// Whatever the provider throws becomes the event's error, so an attempt reports its end even when
// it fails or is cancelled.
Task<void> attemptTask(std::shared_ptr<Group> group, std::shared_ptr<const OnlineTranslating> provider,
                       OnlineRequest request, OnlineAttempt attempt, int number) {
    Event event{Event::done, number, std::nullopt, nullptr};
    try {
        event.success = co_await provider->send(std::move(request), std::move(attempt), group->token);
    } catch (...) {
        event.error = std::current_exception();
    }
    group->push(std::move(event));
}

Task<void> timerTask(std::shared_ptr<Group> group, double seconds, Event::Kind kind) {
    bool fired = true;
    try {
        co_await sleepFor(std::max(0.0, seconds), group->token);
    } catch (const Cancelled&) {
        fired = false;
    }
    // A cancelled timer pushes an event too; without it outstanding would never reach 0.
    group->push(Event{fired ? kind : Event::cancelled, 0, std::nullopt, nullptr});
}

std::exception_ptr timeoutError() { return std::make_exception_ptr(OnlineError(OnlineFailure::timeout)); }

} // namespace

std::exception_ptr Outcome::error() const {
    const auto* error = std::get_if<std::exception_ptr>(&result);
    return error ? *error : nullptr;
}

std::optional<OnlineFailure> Outcome::failure() const { return classify(error()); }

bool Outcome::cancelled() const { return isCancellation(error()); }

std::optional<OnlineFailure> classify(const std::exception_ptr& error) {
    // Rethrowing a null exception_ptr is undefined, and Outcome::error() gives null for a success.
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const OnlineError& e) {
        return e.failure;
    } catch (const URLError& e) {
        return ChatCompletions::failure(e.error);
    } catch (...) {
        return std::nullopt;
    }
}

bool isCancellation(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return true;
    } catch (...) {
        return false;
    }
}

Task<Outcome> run(OnlineRequest request, std::shared_ptr<const OnlineTranslating> provider, double delay,
                  double deadline, QString id, CancelToken token) {
    auto group = std::make_shared<Group>();
    // The caller's cancellation reaches every child; the group's own token
    // also ends them when the run returns.
    const int callerId = token.onCancel([groupToken = group->token] { groupToken.cancel(); });

    // The child is counted before it starts, so its push() finds itself in the count. The request
    // is copied for each attempt, since a second one may need it.
    auto startAttempt = [&](int number) {
        ++group->outstanding;
        attemptTask(group, provider, request, OnlineAttempt{id, number > 0}, number);
    };
    auto startTimer = [&](double seconds, Event::Kind kind) {
        ++group->outstanding;
        timerTask(group, seconds, kind);
    };
    // A child that ends after this finds no waiter, so its event stays in the queue unread.
    auto finish = [&](Outcome outcome) {
        token.removeCallback(callerId);
        group->token.cancel();
        return outcome;
    };

    std::exception_ptr lastError;
    std::optional<QString> hedged;
    int running = 1;
    bool secondStarted = false;

    startAttempt(0);
    // With a delay at or past the deadline a slow first attempt is not repeated; one that fails
    // offline still is.
    if (deadline > delay) startTimer(delay, Event::hedgeTime);
    startTimer(deadline, Event::deadline);

    for (;;) {
        std::optional<Event> event = co_await group->next();
        if (!event) co_return finish(Outcome{timeoutError(), hedged, false});

        switch (event->kind) {
        case Event::hedgeTime:
            // Attempt 1 may already run because attempt 0 was lost; the delay then changes
            // nothing.
            if (!secondStarted) {
                secondStarted = true;
                ++running;
                hedged = QStringLiteral("slow");
                startAttempt(1);
            }
            break;
        // Only a timer sends this; the attempts' own events carry the cancellation to the run's
        // result.
        case Event::cancelled: break;
        // If one attempt failed as busy while the other still runs, the run reports busy here and
        // not timeout.
        case Event::deadline: co_return finish(Outcome{lastError ? lastError : timeoutError(), hedged, false});
        case Event::done: {
            if (event->success) co_return finish(Outcome{std::move(*event->success), hedged, event->attempt > 0});
            --running;
            const std::optional<OnlineFailure> failureClass = classify(event->error);
            // While attempt 0 is alone, offline is the one failure that starts a repeat; any other
            // ends the run at once, without waiting for the delay.
            if (!secondStarted) {
                if (failureClass == OnlineFailure::offline) {
                    secondStarted = true;
                    ++running;
                    hedged = QStringLiteral("lost");
                    startAttempt(1);
                    break;
                }
                co_return finish(Outcome{event->error, std::nullopt, false});
            }
            // With both attempts over, the error of the one that ended last is reported; lastError
            // serves the deadline alone.
            if (running == 0) co_return finish(Outcome{event->error, hedged, false});
            const bool ignored = failureClass == OnlineFailure::offline || failureClass == OnlineFailure::timeout ||
                                 isCancellation(event->error);
            if (!ignored) lastError = event->error;
            break;
        }
        }
    }
}

} // namespace OnlineHedge
