#pragma once

#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <variant>

#include "Foundation/Async.h"
#include "Zephlet/Online/OnlineFailure.h"
#include "Zephlet/Online/OnlineRequest.h"

class OnlineTranslating;

// Sends a request and, when the first attempt is slow (no answer after a
// delay) or lost (it failed because the network dropped), sends it a
// second time on a connection of its own and takes whichever answer comes
// first, all under a deadline. The only place a relay request is repeated.
namespace OnlineHedge {

struct Outcome {
    // The translation, or the error of the run (an OnlineError, a
    // Cancelled, or whatever else the provider threw).
    std::variant<OnlineResult, std::exception_ptr> result;
    // "slow" (the delay passed) or "lost" (the first attempt was offline)
    // when a second attempt was started.
    std::optional<QString> hedged;
    bool hedgeWon = false; // the result came from the second attempt

    bool succeeded() const { return std::holds_alternative<OnlineResult>(result); }
    const OnlineResult* success() const { return std::get_if<OnlineResult>(&result); }
    std::exception_ptr error() const;
    // The error's class: an OnlineError's failure, a URL error's mapping,
    // nothing for a cancellation or any other error.
    std::optional<OnlineFailure> failure() const;
    bool cancelled() const;
};

// The class of an error as the run sees it.
std::optional<OnlineFailure> classify(const std::exception_ptr& error);
bool isCancellation(const std::exception_ptr& error);

// Runs one call: attempt 0 at once (shared connections), attempt 1 (a
// fresh connection pool, the same id) when the delay passes or attempt 0
// fails offline, and gives up at the deadline with the last failure worth
// reporting. Never throws; cancelling the token cancels both attempts and
// the run reports the cancellation. Times are on the platform scheduler.
Task<Outcome> run(OnlineRequest request, std::shared_ptr<const OnlineTranslating> provider, double delay,
                  double deadline, QString id, CancelToken token = {});

} // namespace OnlineHedge
