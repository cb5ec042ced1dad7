/*
 * Checks the relay client over real loopback sockets: what it sends, how it maps answers to
 * failures, and when it gives up. Most tests script the relay with enqueue() for single answers or
 * setHandler() for a standing one, send through the translator, and read the outcome from a probe
 * that holds either a value or an exception. With nothing scripted, the relay answers a
 * translation with each text prefixed by "T:". The tests share the process-wide session unless
 * they ask for a fresh attempt or make a session of their own. Closing that shared session is
 * tried in a child process.
 */
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QTcpServer>

#include <cstdio>
#include <gtest/gtest.h>

#include "Support/ChildScenario.h"
#include "Support/EventLoop.h"
#include "Support/LoopbackRelay.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Online/RelayHttp.h"
#include "Zephlet/Online/RelayTranslator.h"

namespace {

const QString kDevice = QString(64, QLatin1Char('a'));
const QString kClient = QStringLiteral("edition=website; version=9.9; installed=2025-01");

// Relay and translator are new for each test, so request counts start at zero, while the session
// behind the translator is the shared one.
class RelayClientTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        relay = std::make_unique<LoopbackRelay>();
        translator = *RelayTranslator::make(relay->baseURL(), kDevice, kClient, &ChatCompletions::session());
    }
    void TearDown() override {
        relay.reset();
        SimTest::TearDown();
    }

    // The source language is left at its default; only texts and target are set.
    OnlineRequest request(QStringList texts = {QStringLiteral("hello")}) {
        OnlineRequest r;
        r.texts = std::move(texts);
        r.to = QStringLiteral("de");
        return r;
    }

    // Sends and waits for the end of the exchange.
    std::shared_ptr<TaskProbe<OnlineResult>>
    sendAndWait(const OnlineRequest& r, std::optional<OnlineAttempt> attempt = {}, CancelToken token = {}) {
        // The probe is also done when the call throws, so callers must look at value or error to
        // learn which it was.
        auto p = probe(translator.send(r, std::move(attempt), token));
        EXPECT_TRUE(runUntil([&] { return p->done; }));
        return p;
    }
    // Gives nullopt for no exception and for one of another type, so comparing the result with an
    // expected failure also catches an unexpected success.
    static std::optional<OnlineFailure> failureOf(const std::exception_ptr& e) {
        try {
            // Rethrowing a null exception_ptr is undefined, hence the test first.
            if (e) std::rethrow_exception(e);
        } catch (const OnlineError& error) {
            return error.failure;
        } catch (...) {
        }
        return std::nullopt;
    }

    std::unique_ptr<LoopbackRelay> relay;
    RelayTranslator translator;
};

TEST_F(RelayClientTest, TranslationExchangeCarriesTheHeadersAndBody) {
    OnlineRequest r = request({QStringLiteral("one"), QStringLiteral("two")});
    r.tone = Tone::business;
    auto p = sendAndWait(r, OnlineAttempt{QStringLiteral("REQ-1"), false});
    ASSERT_TRUE(p->value.has_value());
    EXPECT_EQ((*p->value).translations, QStringList({"T:one", "T:two"}));

    ASSERT_EQ(relay->requests().size(), 1);
    const auto& sent = relay->requests()[0];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/v1/translate");
    EXPECT_EQ(sent.header("Content-Type"), "application/json");
    EXPECT_EQ(sent.header("X-Zephlet-Device"), kDevice.toUtf8());
    EXPECT_EQ(sent.header("X-Zephlet-Client"), kClient.toUtf8());
    EXPECT_EQ(sent.header("X-Zephlet-Request"), "REQ-1");
    // The expected body comes from the translator's own body(), so this proves that it arrives
    // unchanged, not what its fields should be.
    EXPECT_EQ(sent.json(), RelayTranslator::body(r));
    EXPECT_FALSE(sent.has("Cookie"));

    // Without an attempt there is no request identifier.
    sendAndWait(request());
    // The count includes the first exchange, so the request without an attempt is at index 1.
    ASSERT_EQ(relay->requests().size(), 2);
    EXPECT_FALSE(relay->requests()[1].has("X-Zephlet-Request"));
}

TEST_F(RelayClientTest, FreshAttemptRunsOnItsOwnConnectionWhichIsClosedAfterwards) {
    // Two ordinary sends establish which connection is the shared one; the fresh attempts below
    // are compared with it.
    sendAndWait(request(), OnlineAttempt{QStringLiteral("A"), false});
    sendAndWait(request(), OnlineAttempt{QStringLiteral("A"), false});
    ASSERT_EQ(relay->requests().size(), 2);
    const int shared = relay->requests()[0].connection;
    EXPECT_EQ(relay->requests()[1].connection, shared) << "the shared session keeps its connection";

    // Success, error status and cancellation all close the fresh pool.
    relay->enqueue(LoopbackRelay::Answer::raw(200, R"({"t":["ok"]})"));
    // Answers are used in the order queued: round 0 gets the success, round 1 the error and round
    // 2 the answer that never comes.
    relay->enqueue(LoopbackRelay::Answer::raw(503, R"({"error":"service_paused"})"));
    relay->enqueue(LoopbackRelay::Answer::of(LoopbackRelay::Answer::hold));
    for (int i = 0; i < 3; ++i) {
        CancelToken token;
        auto p = probe(translator.send(request(), OnlineAttempt{QStringLiteral("A"), true}, token));
        // Two requests came before the loop, so round i is the request that brings the total to 3
        // + i. Waiting for it makes sure that round 2 cancels a transfer already under way.
        ASSERT_TRUE(runUntil([&] { return relay->requests().size() == 3 + i; }));
        // The held answer never ends by itself, so this cancel is what finishes the last round.
        if (i == 2) token.cancel();
        ASSERT_TRUE(runUntil([&] { return p->done; }));
        const auto& sent = relay->requests().last();
        EXPECT_EQ(sent.header("X-Zephlet-Request"), "A");
        EXPECT_NE(sent.connection, shared);
        // The relay notices the close through its own socket, possibly after the caller has
        // finished, so this has to wait instead of checking once.
        EXPECT_TRUE(runUntil([&] { return relay->connectionClosed(sent.connection); })) << i;
        if (i == 0) {
            EXPECT_TRUE(p->value.has_value());
        }
        if (i == 1) {
            EXPECT_EQ(failureOf(p->error), OnlineFailure::serviceQuota);
        }
        if (i == 2) {
            EXPECT_TRUE(p->errorAs<Cancelled>().has_value());
        }
    }
    // Closing the fresh pools must leave the shared connection open.
    EXPECT_FALSE(relay->connectionClosed(shared));
}

TEST_F(RelayClientTest, StatusesAndErrorCodesOverTheWire) {
    // The status alone does not settle the failure: 429 maps to monthLimit, dailyLimit or busy
    // depending on its body. A 200 can fail as well, here because two translations came back for
    // one text, or because the body is not JSON.
    struct Case {
        LoopbackRelay::Answer answer;
        OnlineFailure failure;
    } cases[] = {
        {LoopbackRelay::Answer::raw(429, R"({"error":"device_daily_limit","reduced":true})"),
         OnlineFailure::monthLimit},
        {LoopbackRelay::Answer::raw(429, R"({"error":"device_daily_limit"})"), OnlineFailure::dailyLimit},
        {LoopbackRelay::Answer::raw(429, ""), OnlineFailure::busy},
        {LoopbackRelay::Answer::raw(413, ""), OnlineFailure::tooLong},
        {LoopbackRelay::Answer::raw(502, R"({"error":"bad_output"})"), OnlineFailure::badOutput},
        {LoopbackRelay::Answer::raw(503, R"({"error":"service_paused"})"), OnlineFailure::serviceQuota},
        {LoopbackRelay::Answer::raw(500, "oops"), OnlineFailure::busy},
        {LoopbackRelay::Answer::raw(404, ""), OnlineFailure::other},
        {LoopbackRelay::Answer::raw(400, R"({"error":"bad_request"})"), OnlineFailure::other},
        {LoopbackRelay::Answer::raw(200, R"({"t":["a","b"]})"), OnlineFailure::badOutput},
        {LoopbackRelay::Answer::raw(200, "<html>"), OnlineFailure::badOutput},
    };
    for (const Case& c : cases) {
        // One answer is queued per case and one request uses it up, which keeps answers and
        // expectations in step.
        relay->enqueue(c.answer);
        auto p = sendAndWait(request());
        EXPECT_EQ(failureOf(p->error), c.failure) << c.answer.status << " " << c.answer.body.data();
    }
}

TEST_F(RelayClientTest, BrokenTransfersGiveTheRightFailure) {
    using A = LoopbackRelay::Answer;
    struct Case {
        A::Kind kind;
        OnlineFailure failure;
    } cases[] = {
        {A::lose, OnlineFailure::offline},           // closed before any byte
        {A::cutOff, OnlineFailure::offline},         // closed inside the body
        {A::garbage, OnlineFailure::offline},        // not HTTP: dropped as a broken connection
        {A::declaredHuge, OnlineFailure::badOutput}, // refused by its length
        {A::streamedHuge, OnlineFailure::badOutput}, // cut off as it grows
    };
    for (const Case& c : cases) {
        // A standing handler, unlike a queued answer, breaks every request of the case the same
        // way, so a resend could not turn it into a success.
        relay->setHandler([&](const LoopbackRelay::Request&) { return A::of(c.kind); });
        auto p = sendAndWait(request());
        EXPECT_EQ(failureOf(p->error), c.failure) << int(c.kind);
    }
}

// Qt's HTTP layer sends a request again by itself when the server closes
// the connection before answering; a translation must go out once per
// attempt, or the relay would count (and charge) it several times.
TEST_F(RelayClientTest, ConnectionClosedBeforeAnyAnswerSendsThePostOnce) {
    relay->setHandler(
        [](const LoopbackRelay::Request&) { return LoopbackRelay::Answer::of(LoopbackRelay::Answer::lose); });
    // Both kinds of session are tried, since each must keep to the single send.
    for (bool fresh : {false, true}) {
        const qsizetype before = relay->requests().size();
        auto p = sendAndWait(request(), OnlineAttempt{QStringLiteral("ONCE"), fresh});
        EXPECT_EQ(failureOf(p->error), OnlineFailure::offline) << fresh;
        // The condition never holds, so the loop runs for its whole limit. Without this wait the
        // count below could be taken before a second request came in.
        runUntil([] { return false; }, 300); // time for a resend to arrive
        EXPECT_EQ(relay->requests().size() - before, 1) << (fresh ? "fresh" : "shared") << " session";
    }
    // The session still works afterwards, and a body goes out whole.
    relay->setHandler({});
    // A body of 5000 characters shows that the measure against resending does not cut or empty a
    // larger upload.
    const OnlineRequest r = request({QString(5000, QLatin1Char('z'))});
    auto ok = sendAndWait(r, OnlineAttempt{QStringLiteral("ONCE"), false});
    ASSERT_TRUE(ok->value.has_value());
    EXPECT_EQ(relay->requests().last().json(), RelayTranslator::body(r));
}

TEST_F(RelayClientTest, RedirectsOnlyWhereTheRelayCouldBe) {
    using A = LoopbackRelay::Answer;
    // To another path on the loopback relay: followed, body and all.
    relay->enqueue(A::redirect(relay->baseURL().toUtf8() + "moved/v1/translate"));
    auto p = sendAndWait(request());
    ASSERT_TRUE(p->value.has_value());
    EXPECT_EQ((*p->value).translations, QStringList({"T:hello"}));
    // One request for the redirect and one for its target.
    ASSERT_EQ(relay->requests().size(), 2);
    EXPECT_EQ(relay->requests()[1].path, "/moved/v1/translate");
    EXPECT_EQ(relay->requests()[1].json(), RelayTranslator::body(request()));

    // To plain HTTP elsewhere: refused before anything is sent there.
    relay->enqueue(A::redirect("http://relay.invalid/v1/translate"));
    auto q = sendAndWait(request());
    EXPECT_EQ(failureOf(q->error), OnlineFailure::other);
    // Two from the followed redirect plus the one that was answered with the refused target.
    EXPECT_EQ(relay->requests().size(), 3);

    // A relative target is on the same relay; an endless chain ends after
    // five redirects.
    relay->enqueue(A::redirect("/again/v1/translate"));
    ASSERT_TRUE(sendAndWait(request())->value.has_value());
    EXPECT_EQ(relay->requests().last().path, "/again/v1/translate");
    relay->setHandler([](const LoopbackRelay::Request&) { return A::redirect("/loop"); });
    // Only the requests of the endless chain are counted, whatever came before.
    const qsizetype before = relay->requests().size();
    EXPECT_EQ(failureOf(sendAndWait(request())->error), OnlineFailure::other);
    // The original request plus five followed redirects makes six; the sixth redirect answer is
    // the one not followed.
    EXPECT_EQ(relay->requests().size() - before, 6);
}

TEST_F(RelayClientTest, DeadlineAbortsTheTransferOnVirtualTime) {
    relay->setHandler(
        [](const LoopbackRelay::Request&) { return LoopbackRelay::Answer::of(LoopbackRelay::Answer::hold); });
    // 240 Latin letters weigh 2, one for each 120, and this raises the deadline to the 10 seconds
    // tested below.
    const OnlineRequest r = request({QString(240, QLatin1Char('a'))}); // e = 2: 10 s
    // Not sendAndWait(): the held answer would keep it waiting, and the clock has to be moved
    // while the call is pending.
    auto p = probe(translator.send(r, std::nullopt, {}));
    ASSERT_TRUE(runUntil([&] { return relay->requests().size() == 1; }));
    // One millisecond short of the deadline the call must still be open; the next advance brings
    // the total to exactly 10 seconds.
    time().advance(9.999);
    EXPECT_FALSE(p->done);
    time().advance(0.001);
    ASSERT_TRUE(runUntil([&] { return p->done; }));
    EXPECT_EQ(failureOf(p->error), OnlineFailure::timeout);
}

TEST_F(RelayClientTest, CancellationIsNotAFailure) {
    relay->setHandler(
        [](const LoopbackRelay::Request&) { return LoopbackRelay::Answer::of(LoopbackRelay::Answer::hold); });
    CancelToken token;
    auto p = probe(translator.send(request(), std::nullopt, token));
    // The request has to reach the relay first, or the cancel would test the case of a call that
    // never went out.
    ASSERT_TRUE(runUntil([&] { return relay->requests().size() == 1; }));
    token.cancel();
    ASSERT_TRUE(runUntil([&] { return p->done; }));
    // Callers see a Cancelled exception here, which lets them tell a withdrawn call from a failed
    // one.
    EXPECT_TRUE(p->errorAs<Cancelled>().has_value());

    // A token cancelled before the call sends nothing.
    auto q = probe(translator.send(request(), std::nullopt, token));
    ASSERT_TRUE(runUntil([&] { return q->done; }));
    EXPECT_TRUE(q->errorAs<Cancelled>().has_value());
    // Still the one request from the first call: the token stays cancelled, so the second call
    // ended before sending.
    EXPECT_EQ(relay->requests().size(), 1);
}

TEST_F(RelayClientTest, TransferAbortedFromOutsideIsACancellation) {
    // As when the session is closed at exit: the transfer ends as cancelled
    // without the caller's token.
    relay->setHandler(
        [](const LoopbackRelay::Request&) { return LoopbackRelay::Answer::of(LoopbackRelay::Answer::hold); });
    // A session of its own keeps the abort below away from transfers on the shared one.
    ChatCompletions::OwnedSession own = ChatCompletions::makeSession();
    translator.session = own.get();
    auto p = probe(translator.send(request(), std::nullopt, {}));
    ASSERT_TRUE(runUntil([&] { return relay->requests().size() == 1; }));
    // The replies are children of their session, which is how the test reaches a transfer it holds
    // no pointer to. findChildren() returns a separate list, so aborting does not disturb the
    // loop.
    for (QNetworkReply* reply : own->findChildren<QNetworkReply*>())
        reply->abort();
    ASSERT_TRUE(runUntil([&] { return p->done; }));
    EXPECT_TRUE(p->errorAs<Cancelled>().has_value());
}

TEST_F(RelayClientTest, NobodyListeningIsOffline) {
    // Port 0 lets the system choose a free port. Closing the server again leaves a port number
    // with nobody listening, so the connection is refused.
    QTcpServer probePort;
    ASSERT_TRUE(probePort.listen(QHostAddress::LocalHost, 0));
    const QString url = QStringLiteral("http://127.0.0.1:%1/").arg(probePort.serverPort());
    probePort.close();
    const auto closed = RelayTranslator::make(url, kDevice, kClient, &ChatCompletions::session());
    auto p = probe(closed->send(request(), std::nullopt, {}));
    ASSERT_TRUE(runUntil([&] { return p->done; }));
    EXPECT_EQ(failureOf(p->error), OnlineFailure::offline);
}

// Closing the shared session at exit ends a transfer still waiting for its
// answer (its caller finishes with a cancelled transfer instead of waiting
// forever) and stops the network thread before the application goes. Run
// in a child: the session is shared by the whole process.
ZL_CHILD_SCENARIO(sessionClosedWithATransferRunning) {
    // The scenario runs outside the SimTest fixture, so it installs the simulated services itself,
    // before the application and the relay are created.
    Platform::Services::install(std::make_unique<Platform::Sim::SimServices>());
    int failures = 0;
    // Failures are counted and printed instead of asserted, because the parent judges the child by
    // the number returned at the end.
    auto check = [&](bool ok, const char* what) {
        if (!ok) {
            std::fprintf(stderr, "failed: %s\n", what);
            ++failures;
        }
    };
    {
        // The inner block destroys the relay and then the application before the count is
        // returned.
        QCoreApplication app(argc, argv);
        LoopbackRelay relay;
        relay.setHandler(
            [](const LoopbackRelay::Request&) { return LoopbackRelay::Answer::of(LoopbackRelay::Answer::hold); });
        auto send = [&] {
            // The session is looked up at each send, so the call made after closeSession() picks
            // up the new one instead of a stale reference.
            return probe(RelayHttp::perform(ChatCompletions::session(),
                                            QNetworkRequest(QUrl(relay.baseURL() + QStringLiteral("v1/translate"))),
                                            QByteArrayLiteral("POST"), QByteArrayLiteral("{}"), 30, {}));
        };
        auto p = send();
        check(runUntil([&] { return relay.requests().size() == 1; }), "the transfer reaches the relay");
        ChatCompletions::closeSession();
        // There is no runUntil() here on purpose: closeSession() must have finished the caller by
        // the time it returns, as no event loop may follow at exit.
        check(p->done, "the waiting caller finishes when the session closes");
        // At this level a broken transfer is a value with an error inside, whereas the
        // translator's send() throws.
        check(p->value && p->value->error && p->value->error->code == URLErrorCode::cancelled,
              "the transfer ends as cancelled");
        // A later call (none is expected at exit) still gets a working session.
        auto q = send();
        check(runUntil([&] { return relay.requests().size() == 2; }), "a new session sends");
        // The second session needs its own close, and that must finish its waiting caller just as
        // directly.
        ChatCompletions::closeSession();
        check(q->done, "the second caller finishes too");
    }
    return failures;
}

TEST(RelaySessionTest, ClosingTheSessionEndsRunningTransfers) {
    QString output;
    // An exit code of 0 means that no check failed; otherwise the child's output is shown with the
    // failure.
    EXPECT_EQ(ChildScenario::run("sessionClosedWithATransferRunning", &output), 0) << output.toStdString();
}

} // namespace
