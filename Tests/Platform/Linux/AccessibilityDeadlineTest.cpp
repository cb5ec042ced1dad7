#include "Platform/Linux/AccessibilityDeadline.h"

#include <gtest/gtest.h>

using Platform::Linux::AccessibilityDeadline;

// A call that runs out its deadline makes the application rest: its calls
// fail at once until the rest is over, then one is tried again; quick
// answers never make anyone rest, and other applications are asked as usual.
TEST(AccessibilityDeadlineTest, SlowApplicationsRestAfterOneSlowCall) {
    EXPECT_EQ(AccessibilityDeadline::timeoutFor(0), 0.1);
    EXPECT_EQ(AccessibilityDeadline::timeoutFor(0.5), 0.1);
    EXPECT_EQ(AccessibilityDeadline::timeoutFor(0.05), 0.05);

    AccessibilityDeadline d;
    d.answered(1, 0.01, 0.1, 10);
    EXPECT_TRUE(d.mayAsk(1, 10));
    d.answered(1, 0.1, 0.1, 10); // ran out
    EXPECT_FALSE(d.mayAsk(1, 10.5));
    EXPECT_TRUE(d.mayAsk(2, 10.5));
    EXPECT_TRUE(d.mayAsk(1, 11)); // one more try after the rest
    d.answered(1, 0.1, 0.1, 11);  // still stopped
    EXPECT_FALSE(d.mayAsk(1, 11.9));
    d.answered(1, 0.002, 0.1, 12.1); // woke up
    EXPECT_TRUE(d.mayAsk(1, 12.1));
}

// The calls of one turn of the main loop are one look at an application:
// they share one deadline, so a stopped application costs one deadline per
// look however many calls the look makes; the next turn starts afresh, and
// each application has a look of its own.
TEST(AccessibilityDeadlineTest, OneLookSharesOneDeadline) {
    AccessibilityDeadline d;
    EXPECT_FALSE(d.looking());
    EXPECT_DOUBLE_EQ(d.lookEnd(1, 10, 0.1), 10.1);
    EXPECT_TRUE(d.looking());
    EXPECT_DOUBLE_EQ(d.lookEnd(1, 10.06, 0.1), 10.1) << "a later call of the look gets what is left";
    EXPECT_DOUBLE_EQ(d.lookEnd(2, 10.06, 0.1), 10.16) << "another application has a look of its own";
    d.ranOut(1, 10.1);
    EXPECT_FALSE(d.mayAsk(1, 10.2)) << "the first miss rests the application";
    EXPECT_TRUE(d.mayAsk(2, 10.2));
    d.endLooks();
    EXPECT_FALSE(d.looking());
    EXPECT_DOUBLE_EQ(d.lookEnd(2, 12, 0.05), 12.05) << "the next turn is a new look";
    EXPECT_TRUE(d.mayAsk(1, 11.2));
}

namespace {

// An application on the accessibility bus on a virtual clock: it answers
// each message after `latency` seconds, stops answering from message
// `stopsAfter` on (SIGSTOP), or answers every message with an error at
// once. Calls go through the deadline as the platform's calls do: a call
// is refused once the look has ended, each message waits what the look
// gives it, and a call that ends with a message unanswered rests the
// application.
struct SimulatedApplication {
    double latency = 0.01;
    int stopsAfter = 1 << 20;
    bool errorsAtOnce = false;

    AccessibilityDeadline deadline;
    double clock = 100;
    int sent = 0;
    int answered = 0;
    double waitedForNothing = 0; // main-thread time spent on messages that got no answer

    // One call of `messages` messages; false when refused or not all answered.
    bool call(int messages, double asked = 0.3) {
        const qint32 pid = 7;
        const double timeout = AccessibilityDeadline::timeoutFor(asked);
        if (!deadline.mayAsk(pid, clock)) return false;
        deadline.lookEnd(pid, clock, timeout);
        if (deadline.state(pid, clock, timeout) != AccessibilityDeadline::LookState::open) {
            if (deadline.state(pid, clock, timeout) == AccessibilityDeadline::LookState::unanswered)
                deadline.ranOut(pid, clock);
            return false;
        }
        bool all = true;
        for (int i = 0; i < messages; ++i) {
            const double wait = deadline.send(pid, clock, timeout);
            const bool answers = sent++ < stopsAfter;
            const double takes = errorsAtOnce ? 0.001 : latency;
            if (answers && takes < wait) {
                clock += takes;
                deadline.settle(pid, clock, errorsAtOnce);
                if (!errorsAtOnce) ++answered;
            } else {
                clock += std::max(wait, 0.001);
                waitedForNothing += std::max(wait, 0.001);
                deadline.settle(pid, clock, true);
                all = false;
            }
        }
        if (deadline.state(pid, clock, timeout) == AccessibilityDeadline::LookState::unanswered)
            deadline.ranOut(pid, clock);
        else
            deadline.answered(pid, 0, timeout, clock);
        return all;
    }
    // The turn of the main loop ends; `idle` seconds pass before the next.
    void nextTurn(double idle = 0.03) {
        deadline.endLooks();
        clock += idle;
    }
    // A look as a fill makes it: the target's focus, role, caret and text
    // (a capture of 6 calls, 14 messages), then the caret set before the
    // paste and the read of the field's text (2 calls, 5 messages).
    int fillLook() {
        int done = 0;
        for (int messages : {3, 2, 2, 3, 2, 2, 3, 2}) done += call(messages) ? 1 : 0;
        return done;
    }
};

} // namespace

// A loaded desktop: the application answers every message, each after tens
// of milliseconds, so a fill's look takes longer than one deadline in all.
// Every call of it is answered, nothing rests, and the next look does the
// same. A stopped application still costs the main thread one deadline per
// look, and one that stops in the middle of a look one deadline more than
// what it answered.
TEST(AccessibilityDeadlineTest, ASlowApplicationThatAnswersIsNotTakenForAHungOne) {
    struct Case {
        const char* name;
        double latency;
        int stopsAfter;
        bool errorsAtOnce;
        int callsDone;       // of the look's 8
        double maxNothing;   // main-thread seconds waited on no answer, per look
        bool restsAfter;
    };
    const Case cases[] = {
        {"quick", 0.002, 1 << 20, false, 8, 0, false},
        {"loaded, 20 ms a message", 0.02, 1 << 20, false, 8, 0, false},
        {"loaded, 25 ms a message", 0.025, 1 << 20, false, 8, 0, false},
        {"errors at once", 0, 1 << 20, true, 8, 0, false},
        // The messages a call still sends after the miss fail in 1 ms each.
        {"stopped", 0.002, 0, false, 0, AccessibilityDeadline::kDeadline + 0.005, true},
        {"stops mid-look", 0.02, 6, false, 2, AccessibilityDeadline::kDeadline + 0.005, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimulatedApplication app;
        app.latency = c.latency;
        app.stopsAfter = c.stopsAfter;
        app.errorsAtOnce = c.errorsAtOnce;
        for (int look = 0; look < 3; ++look) {
            SCOPED_TRACE(look);
            const double nothingBefore = app.waitedForNothing;
            const double start = app.clock;
            const int done = app.fillLook();
            EXPECT_LE(app.waitedForNothing - nothingBefore, c.maxNothing);
            EXPECT_LE(app.clock - start, AccessibilityDeadline::kLookBound + AccessibilityDeadline::kDeadline);
            if (look == 0) {
                EXPECT_EQ(done, c.callsDone);
                EXPECT_EQ(app.deadline.mayAsk(7, app.clock + 0.01), !c.restsAfter);
            }
            app.nextTurn(0.3);
        }
    }
}

// An application answering each message just under the deadline keeps the
// main thread no longer than the look's bound; the look ends without a
// rest, and the next turn's look is answered again.
TEST(AccessibilityDeadlineTest, ALookAtASlowApplicationEndsAtItsBoundWithoutARest) {
    SimulatedApplication app;
    app.latency = 0.08;
    const double start = app.clock;
    const int done = app.fillLook();
    EXPECT_LT(done, 8);
    EXPECT_GE(done, 2);
    EXPECT_LE(app.clock - start, AccessibilityDeadline::kLookBound + 0.01);
    EXPECT_TRUE(app.deadline.mayAsk(7, app.clock));
    EXPECT_FALSE(app.call(1)) << "the look is over for this turn";
    app.nextTurn();
    EXPECT_TRUE(app.call(3)) << "the next turn looks again";
}
