/*
 * Tests the hedged request: OnlineHedge::run sends one attempt, may send a second when the first
 * is slow or lost, and settles on one outcome by the deadline. The first half uses a scripted
 * provider on virtual time, so a test states when each attempt answers, moves the clock and reads
 * the probe around the run. The second half sends the same kind of run through RelayTranslator to
 * a loopback relay; there the connections are real while the clock stays virtual, so a test waits
 * for a request to arrive before it moves time on.
 */
#include "Zephlet/Online/OnlineHedge.h"

#include <gtest/gtest.h>
#include <limits>

#include "Support/EventLoop.h"
#include "Support/LoopbackRelay.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Online/RelayTranslator.h"

namespace {

// Far beyond the deadlines used here, 6 and 9, so an attempt given this delay ends by being
// cancelled.
constexpr double kNever = 1e9;

// A provider whose attempts answer after a set time on virtual time, with
// a result or a failure, and record how they were called and how they
// ended.
class ScriptedProvider final : public OnlineTranslating {
public:
    struct Script {
        // Defaults to an attempt that stays silent. m_scripts.value(index) hands out such a script
        // when more attempts come than were scripted, so an extra call waits until it is
        // cancelled.
        Script(double a = kNever, std::optional<OnlineFailure> f = std::nullopt) : after(a), failure(f) {}
        double after;
        std::optional<OnlineFailure> failure; // none: success
    };
    struct Call {
        OnlineAttempt attempt;
        double startedAt = 0;
        bool cancelled = false;
    };

    explicit ScriptedProvider(QList<Script> scripts) : m_scripts(std::move(scripts)) {}

    // Records the call before it waits, so a test can see an attempt that is still under way. The
    // wait then leads to one of three ends: a cancellation, the scripted failure, or an answer
    // that carries the attempt's index, such as "answer 1 of hi", which tells the test who won.
    Task<OnlineResult> send(OnlineRequest request, std::optional<OnlineAttempt> attempt,
                            CancelToken token) const override {
        // The size before the append is the index of this call. It is used in place of a
        // reference, since a second attempt may move the list's storage while this one sleeps.
        const int index = static_cast<int>(calls.size());
        calls.append(Call{attempt.value_or(OnlineAttempt{}), Platform::clock().monotonic()});
        const Script script = m_scripts.value(index);
        try {
            co_await sleepFor(script.after, token);
        } catch (const Cancelled&) {
            calls[index].cancelled = true;
            throw;
        }
        if (script.failure) throw OnlineError(*script.failure);
        co_return OnlineResult{{QStringLiteral("answer %1 of ").arg(index) + request.texts.value(0)}, std::nullopt};
    }

    mutable QList<Call> calls;

private:
    QList<Script> m_scripts;
};

class OnlineHedgeTest : public SimTest {
protected:
    std::shared_ptr<TaskProbe<OnlineHedge::Outcome>> start(QList<ScriptedProvider::Script> scripts, double delay,
                                                           double deadline, CancelToken token = {}) {
        // Each run gets a new provider, so a second run within one test counts its calls from 0
        // again. The runPending below lets the run reach its first wait, which puts the first
        // attempt on record before start returns.
        provider = std::make_shared<ScriptedProvider>(std::move(scripts));
        OnlineRequest r;
        r.texts = {QStringLiteral("hi")};
        r.to = QStringLiteral("fr");
        auto p = probe(OnlineHedge::run(r, provider, delay, deadline, QStringLiteral("ID-7"), token));
        time().runPending();
        return p;
    }
    // Runs time forward until the outcome is there (bounded).
    void finish(const std::shared_ptr<TaskProbe<OnlineHedge::Outcome>>& p) {
        for (int i = 0; i < 100 && !p->done; ++i)
            time().advance(1);
        // A failed assertion leaves just this helper; the calling test goes on.
        ASSERT_TRUE(p->done);
        time().runPending();
    }
    std::shared_ptr<ScriptedProvider> provider;
};

using S = ScriptedProvider::Script;
constexpr auto busy = OnlineFailure::busy;
constexpr auto offline = OnlineFailure::offline;

TEST_F(OnlineHedgeTest, FirstAttemptAnswersBeforeTheDelay) {
    auto p = start({S{1.0}}, 2.5, 6);
    time().advance(1.0);
    ASSERT_TRUE(p->done);
    auto& outcome = (*p->value);
    ASSERT_TRUE(outcome.succeeded());
    EXPECT_EQ(outcome.success()->translations.value(0), "answer 0 of hi");
    EXPECT_FALSE(outcome.hedged);
    EXPECT_FALSE(outcome.hedgeWon);
    EXPECT_EQ(provider->calls.size(), 1);
    EXPECT_EQ(provider->calls[0].attempt, (OnlineAttempt{"ID-7", false}));
    time().runPending();
    EXPECT_EQ(time().pendingCount(), 0) << "no timer outlives the run";
}

TEST_F(OnlineHedgeTest, HedgeTimerFiresOnTime) {
    auto p = start({S{kNever}, S{kNever}}, 2.5, 6);
    time().advance(2.4999);
    EXPECT_EQ(provider->calls.size(), 1);
    time().advance(0.0001);
    ASSERT_EQ(provider->calls.size(), 2);
    EXPECT_DOUBLE_EQ(provider->calls[1].startedAt, 2.5);
    EXPECT_EQ(provider->calls[1].attempt, (OnlineAttempt{"ID-7", true}));
    finish(p);
}

TEST_F(OnlineHedgeTest, SlowFirstAttemptIsWonByTheHedge) {
    auto p = start({S{kNever}, S{1.0}}, 2.5, 6);
    // The hedge starts at 2.5 and needs 1.0, so it answers at 3.5, well before the deadline of 6.
    time().advance(3.5);
    ASSERT_TRUE(p->done);
    EXPECT_TRUE((*p->value).succeeded());
    EXPECT_EQ((*p->value).success()->translations.value(0), "answer 1 of hi");
    EXPECT_EQ((*p->value).hedged, QStringLiteral("slow"));
    EXPECT_TRUE((*p->value).hedgeWon);
    // The outcome can be there before the loser has wound up, so pending work is run before its
    // cancelled mark is read.
    time().runPending();
    EXPECT_TRUE(provider->calls[0].cancelled);
}

TEST_F(OnlineHedgeTest, SlowHedgeLosesToTheFirstAttempt) {
    auto p = start({S{3.0}, S{kNever}}, 2.5, 6);
    time().advance(3.0);
    ASSERT_TRUE(p->done);
    EXPECT_EQ((*p->value).success()->translations.value(0), "answer 0 of hi");
    // hedged tells why a second attempt was sent, not who won; here the first one answers at 3.0,
    // half a second after the hedge left.
    EXPECT_EQ((*p->value).hedged, QStringLiteral("slow"));
    EXPECT_FALSE((*p->value).hedgeWon);
    time().runPending();
    EXPECT_TRUE(provider->calls[1].cancelled);
}

TEST_F(OnlineHedgeTest, LostRequestIsSentAgainAtOnce) {
    auto p = start({S{0.5, offline}, S{0.5}}, 2.5, 6);
    // The offline failure at 0.5 sets off the second attempt there and then, without waiting for
    // 2.5; that one answers at 1.0.
    time().advance(0.5);
    ASSERT_EQ(provider->calls.size(), 2);
    EXPECT_DOUBLE_EQ(provider->calls[1].startedAt, 0.5);
    time().advance(0.5);
    ASSERT_TRUE(p->done);
    EXPECT_TRUE((*p->value).succeeded());
    EXPECT_EQ((*p->value).hedged, QStringLiteral("lost"));
    EXPECT_TRUE((*p->value).hedgeWon);

    // Lost twice: the outcome is that offline failure.
    auto q = start({S{0, offline}, S{0.2, offline}}, 2.5, 6);
    finish(q);
    EXPECT_EQ((*q->value).failure(), offline);
    EXPECT_EQ((*q->value).hedged, QStringLiteral("lost"));
    EXPECT_EQ(provider->calls.size(), 2);
}

TEST_F(OnlineHedgeTest, BusyIsNeverRepeated) {
    auto p = start({S{1.0, busy}}, 2.5, 6);
    time().advance(1.0);
    ASSERT_TRUE(p->done);
    EXPECT_EQ((*p->value).failure(), busy);
    EXPECT_FALSE((*p->value).hedged);
    // Runs past both the delay and the deadline to show that no timer is left that would send a
    // second attempt.
    time().advance(10);
    EXPECT_EQ(provider->calls.size(), 1);
}

TEST_F(OnlineHedgeTest, DeadlineGivesTimeoutOrTheLastErrorWorthReporting) {
    // Both silent: timeout at the deadline, not a moment before.
    auto p = start({S{kNever}, S{kNever}}, 2.5, 6);
    time().advance(5.999);
    EXPECT_FALSE(p->done);
    time().advance(0.001);
    ASSERT_TRUE(p->done);
    EXPECT_EQ((*p->value).failure(), OnlineFailure::timeout);
    EXPECT_EQ((*p->value).hedged, QStringLiteral("slow"));
    EXPECT_FALSE((*p->value).hedgeWon);
    time().runPending();
    EXPECT_TRUE(provider->calls[0].cancelled && provider->calls[1].cancelled);

    // After the hedge the first fails tooLong while the second runs on.
    auto q = start({S{4, OnlineFailure::tooLong}, S{kNever}}, 2.5, 6);
    time().advance(6);
    ASSERT_TRUE(q->done);
    // The failure from 4 is kept and takes the place of a plain timeout, because the hedge stayed
    // silent up to the deadline.
    EXPECT_EQ((*q->value).failure(), OnlineFailure::tooLong);

    // An offline failure of the first is not worth reporting.
    auto r = start({S{4, offline}, S{kNever}}, 2.5, 6);
    time().advance(6);
    ASSERT_TRUE(r->done);
    EXPECT_EQ((*r->value).failure(), OnlineFailure::timeout);

    // When both attempts end in failure before the deadline, the last one counts.
    auto s = start({S{3, busy}, S{1, OnlineFailure::serviceQuota}}, 2.5, 6);
    time().advance(3.5);
    ASSERT_TRUE(s->done);
    // busy came at 3 and serviceQuota at 2.5 + 1 = 3.5, so the later one is reported, without
    // waiting for 6.
    EXPECT_EQ((*s->value).failure(), OnlineFailure::serviceQuota);
}

TEST_F(OnlineHedgeTest, DelayAtOrPastTheDeadlineMeansNoTimedHedge) {
    auto p = start({S{kNever}}, 9, 9);
    time().advance(9);
    ASSERT_TRUE(p->done);
    EXPECT_EQ((*p->value).failure(), OnlineFailure::timeout);
    EXPECT_FALSE((*p->value).hedged);
    EXPECT_EQ(provider->calls.size(), 1);

    // Only a lost first attempt brings a second one.
    auto q = start({S{1, offline}, S{1}}, 9, 9);
    // Lost at 1, sent again at once and answered 1 later, at 2, well inside the deadline of 9.
    time().advance(2);
    ASSERT_TRUE(q->done);
    EXPECT_EQ((*q->value).hedged, QStringLiteral("lost"));
    EXPECT_TRUE((*q->value).succeeded());
}

TEST_F(OnlineHedgeTest, NegativeDelayStartsTheSecondAttemptAtOnce) {
    auto p = start({S{kNever}, S{0.1}}, -3, 6);
    // Time has not been advanced yet: the second call comes out of the runPending in start.
    EXPECT_EQ(provider->calls.size(), 2);
    EXPECT_DOUBLE_EQ(provider->calls[1].startedAt, 0);
    time().advance(0.1);
    ASSERT_TRUE(p->done);
    EXPECT_TRUE((*p->value).hedgeWon);
}

TEST_F(OnlineHedgeTest, CancellingTheCallerCancelsEverything) {
    CancelToken token;
    auto p = start({S{kNever}, S{kNever}}, 2.5, 6, token);
    time().advance(3);
    ASSERT_EQ(provider->calls.size(), 2);
    // The run was given a copy of this token, and copies share their state, so cancelling here
    // reaches both attempts. The outcome then counts as cancelled and carries no failure.
    token.cancel();
    time().runPending();
    ASSERT_TRUE(p->done);
    EXPECT_TRUE((*p->value).cancelled());
    EXPECT_FALSE((*p->value).failure());
    EXPECT_TRUE(provider->calls[0].cancelled && provider->calls[1].cancelled);
    EXPECT_EQ(time().pendingCount(), 0);
}

// The same runs against the loopback relay, with real connections.
class HedgeOverRelayTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // The relay has to be there first, since the translator is built from its address.
        relay = std::make_unique<LoopbackRelay>();
        provider = std::make_shared<RelayTranslator>(*RelayTranslator::make(
            relay->baseURL(), QString(64, QLatin1Char('b')), QStringLiteral("c"), &ChatCompletions::session()));
        r.texts = {QStringLiteral("hello")};
        r.to = QStringLiteral("ja");
    }
    void TearDown() override {
        relay.reset();
        SimTest::TearDown();
    }
    std::unique_ptr<LoopbackRelay> relay;
    std::shared_ptr<RelayTranslator> provider;
    OnlineRequest r;
};

TEST_F(HedgeOverRelayTest, SlowFirstAttemptWonByTheHedgeOnAFreshConnection) {
    // One answer is queued, so it goes to the first request; the second gets the relay's own
    // reply, which shows up below as T:hello.
    relay->enqueue(LoopbackRelay::Answer::of(LoopbackRelay::Answer::hold));
    auto p = probe(OnlineHedge::run(r, provider, 2.5, 6, QStringLiteral("H-1")));
    // Waits for the request to arrive over the real connection; virtual time stands still
    // meanwhile, so the hedge cannot start early.
    ASSERT_TRUE(runUntil([&] { return relay->requests().size() == 1; }));
    time().advance(2.5);
    ASSERT_TRUE(runUntil([&] { return p->done; }));
    EXPECT_EQ((*p->value).success()->translations, QStringList({"T:hello"}));
    EXPECT_TRUE((*p->value).hedgeWon);
    ASSERT_EQ(relay->requests().size(), 2);
    EXPECT_EQ(relay->requests()[0].header("X-Zephlet-Request"), "H-1");
    EXPECT_EQ(relay->requests()[1].header("X-Zephlet-Request"), "H-1");
    // The attempts share an id but not a connection, so the hedge does not depend on the one that
    // is held up.
    EXPECT_NE(relay->requests()[0].connection, relay->requests()[1].connection);
    // The first attempt's transfer was aborted; the fresh pool is gone.
    EXPECT_TRUE(runUntil([&] { return relay->connectionClosed(relay->requests()[1].connection); }));
}

TEST_F(HedgeOverRelayTest, RequestCutOffIsSentAgain) {
    relay->enqueue(LoopbackRelay::Answer::of(LoopbackRelay::Answer::cutOff));
    auto p = probe(OnlineHedge::run(r, provider, 2.5, 6, QStringLiteral("H-2")));
    // The clock is not moved here: losing the connection is enough to bring the second attempt.
    ASSERT_TRUE(runUntil([&] { return p->done; }));
    ASSERT_TRUE((*p->value).succeeded());
    EXPECT_EQ((*p->value).hedged, QStringLiteral("lost"));
    EXPECT_TRUE((*p->value).hedgeWon);
    EXPECT_EQ(relay->requests().size(), 2);
}

// A relay that drops every connection before answering gets the two
// attempts the hedge allows, no more: Qt's own resends do not add to them.
TEST_F(HedgeOverRelayTest, DroppedConnectionsGetTwoAttemptsInAll) {
    relay->setHandler(
        [](const LoopbackRelay::Request&) { return LoopbackRelay::Answer::of(LoopbackRelay::Answer::lose); });
    auto p = probe(OnlineHedge::run(r, provider, 2.5, 6, QStringLiteral("H-4")));
    ASSERT_TRUE(runUntil([&] { return p->done; }));
    runUntil([] { return false; }, 300); // time for a resend to arrive
    EXPECT_EQ((*p->value).failure(), OnlineFailure::offline);
    EXPECT_EQ((*p->value).hedged, QStringLiteral("lost"));
    ASSERT_EQ(relay->requests().size(), 2);
    for (const auto& sent : relay->requests())
        EXPECT_EQ(sent.header("X-Zephlet-Request"), "H-4");
}

TEST_F(HedgeOverRelayTest, DeadlineOverSilentRelay) {
    relay->setHandler(
        [](const LoopbackRelay::Request&) { return LoopbackRelay::Answer::of(LoopbackRelay::Answer::hold); });
    auto p = probe(OnlineHedge::run(r, provider, 2.5, 6, QStringLiteral("H-3")));
    ASSERT_TRUE(runUntil([&] { return relay->requests().size() == 1; }));
    time().advance(2.5);
    ASSERT_TRUE(runUntil([&] { return relay->requests().size() == 2; }));
    // 2.5 + 3.5 = 6, so the deadline counts from the start of the run, not from the hedge.
    time().advance(3.5);
    ASSERT_TRUE(runUntil([&] { return p->done; }));
    EXPECT_EQ((*p->value).failure(), OnlineFailure::timeout);
    EXPECT_EQ((*p->value).hedged, QStringLiteral("slow"));
}

} // namespace
