/*
 * Runs a real UsageClient against a relay on the loopback interface and checks what it sends, what
 * it returns when things go wrong and what it logs. Each test queues answers or sets a handler on
 * the relay, starts a fetch and runs the event loop until it ends. Timeouts are driven by the
 * virtual clock of SimTest, so no test waits ten real seconds.
 */
#include "Zephlet/Online/UsageClient.h"

#include <gtest/gtest.h>

#include "Support/CapturedLog.h"
#include "Support/EventLoop.h"
#include "Support/LoopbackRelay.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Zephlet/Online/ChatCompletions.h"

namespace {

class UsageClientTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        relay = std::make_unique<LoopbackRelay>();
        // Dereferenced without a check, which relies on make() accepting the loopback base URL
        // together with a device string.
        client = *UsageClient::make(relay->baseURL(), QString(64, QLatin1Char('c')), QStringLiteral("edition=website"),
                                    &ChatCompletions::session());
    }
    void TearDown() override {
        relay.reset();
        SimTest::TearDown();
    }
    // Runs one fetch to its end. Failures must arrive as an empty value and never as an exception,
    // which is checked here for every caller.
    std::optional<UsageReply> fetch() {
        auto p = probe(client.fetch());
        EXPECT_TRUE(runUntil([&] { return p->done; }));
        EXPECT_FALSE((p->error != nullptr));
        return p->value.has_value() ? (*p->value) : std::nullopt;
    }
    std::unique_ptr<LoopbackRelay> relay;
    UsageClient client;
};

TEST_F(UsageClientTest, FetchSendsDeviceAndClientOnly) {
    const auto reply = fetch();
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->day, (UsageReply::Day{10, 100}));
    EXPECT_FALSE(reply->month);
    // Fatal, because the next line indexes the first request.
    ASSERT_EQ(relay->requests().size(), 1);
    const auto& sent = relay->requests()[0];
    EXPECT_EQ(sent.method, "GET");
    EXPECT_EQ(sent.path, "/v1/usage");
    EXPECT_EQ(sent.header("X-Zephlet-Device"), QByteArray(64, 'c'));
    EXPECT_EQ(sent.header("X-Zephlet-Client"), "edition=website");
    EXPECT_FALSE(sent.has("X-Zephlet-Request"));
    EXPECT_FALSE(sent.has("Content-Type"));
    EXPECT_TRUE(sent.body.isEmpty());
}

TEST_F(UsageClientTest, FailuresGiveNothingAndOnlyStatusesAreLogged) {
    CapturedLog log;
    using A = LoopbackRelay::Answer;
    relay->enqueue(A::raw(401, R"({"error":"nope"})"));
    EXPECT_FALSE(fetch());
    EXPECT_EQ(log.events().filter(QStringLiteral("usage_fetch_failed")),
              QStringList({"usage_fetch_failed status=401"}));

    // Unreadable bodies sent with status 200 and broken transfers have no failing status to
    // report, so they must add no log line.
    const A quiet[] = {A::raw(200, "not json"), A::raw(200, R"({"day":{"used":1}})"),
                       A::of(A::declaredHuge),  A::of(A::streamedHuge),
                       A::of(A::cutOff),        A::of(A::garbage)};
    for (const A& answer : quiet) {
        // Every request gets the answer, also those the network layer
        // repeats on a new connection after a broken one.
        relay->setHandler([answer](const LoopbackRelay::Request&) { return answer; });
        EXPECT_FALSE(fetch()) << int(answer.kind);
    }
    // Removes the handler so that the statuses queued below are the answers given.
    relay->setHandler({});
    // Statuses the network layer reports as errors of its own are still
    // the server's answer.
    for (int status : {503, 400, 407, 418}) {
        relay->enqueue(A::raw(status, ""));
        EXPECT_FALSE(fetch()) << status;
    }
    // The log covers the whole test, so the 401 from the start is still first and the quiet
    // answers have left no trace in between.
    EXPECT_EQ(log.events().filter(QStringLiteral("usage_fetch_failed")),
              QStringList({"usage_fetch_failed status=401", "usage_fetch_failed status=503",
                           "usage_fetch_failed status=400", "usage_fetch_failed status=407",
                           "usage_fetch_failed status=418"}));
}

TEST_F(UsageClientTest, TimesOutAfterTenSecondsSilently) {
    CapturedLog log;
    relay->enqueue(LoopbackRelay::Answer::of(LoopbackRelay::Answer::hold));
    auto p = probe(client.fetch());
    // The request must have reached the relay before the clock moves, so that the timeout strikes
    // a fetch already waiting for its answer.
    ASSERT_TRUE(runUntil([&] { return relay->requests().size() == 1; }));
    time().advance(9.9);
    EXPECT_FALSE(p->done);
    // 9.9 + 0.1 reaches the ten-second limit exactly.
    time().advance(0.1);
    ASSERT_TRUE(runUntil([&] { return p->done; }));
    EXPECT_FALSE((*p->value));
    EXPECT_TRUE(log.events().isEmpty());
}

} // namespace
