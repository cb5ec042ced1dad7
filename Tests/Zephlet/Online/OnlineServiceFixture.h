/*
 * Runs the online translation service against a local relay so that a test can script the relay's
 * answers and then look at what arrived there. A test starts a call through start(), which keeps
 * the outcome in a Started, and finish() turns the event loop until that outcome is there. The
 * helpers sentence(), paragraphs() and back() do both steps at once. Tests that must act while a
 * call is pending use start(), awaitRequests() and finish() separately. The service's callbacks
 * feed plain counters and read the offline flag of the fixture.
 */
#pragma once

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>
#include <memory>

#include "Support/EventLoop.h"
#include "Support/LogRecorder.h"
#include "Support/LoopbackRelay.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Online/OnlineUsage.h"
#include "Zephlet/Online/RelayTranslator.h"
#include "Zephlet/Online/UsageHistoryModel.h"

// A started call of the service and what it ended with (the service's
// calls never throw).
template <typename T>
class Started {
public:
    // The state is owned by this object and by the coroutine together, so a Started dropped before
    // its call ends still leaves the coroutine a valid place to write.
    explicit Started(Task<T>&& task) : m_state(std::make_shared<State>()) { run(std::move(task), m_state); }
    bool done() const { return m_state->value.has_value(); }
    // Call this only once done() is true: dereferencing an empty optional is undefined.
    T& value() { return *m_state->value; }

private:
    struct State {
        std::optional<T> value;
    };
    // Both parameters are taken by value because a coroutine copies them into its frame.
    // References would dangle as soon as the constructor returned.
    static Task<void> run(Task<T> task, std::shared_ptr<State> state) {
        // The value is stored after the await completes, so done() never turns true for a
        // half-finished call.
        state->value.emplace(co_await std::move(task));
    }
    std::shared_ptr<State> m_state;
};

template <typename T>
Started<T> start(Task<T>&& task) {
    return Started<T>(std::move(task));
}

// The online translation service over a loopback relay on virtual time:
// requests travel over real sockets, every timer (hedge, deadline, rests,
// the relay's delayed answers) runs on the simulated scheduler.
class OnlineServiceTest : public SimTest {
protected:
    using Sentence = OnlineTranslation::Sentence;
    using Place = OnlineTranslation::Place;
    using Answer = LoopbackRelay::Answer;

    // The relay must exist before the client is made, since the client is built from its base URL.
    void SetUp() override {
        SimTest::SetUp();
        relay = std::make_unique<LoopbackRelay>();
        prefs = std::make_unique<Prefs>(defaults);
        prefs->setOnlineTranslation(true);
        auto client = RelayTranslator::make(relay->baseURL(), QString(64, QLatin1Char('d')),
                                            QStringLiteral("edition=website; version=1.0; installed=2025-01"),
                                            &ChatCompletions::session());
        // A fatal failure here leaves SetUp before the client is dereferenced below. TearDown
        // still runs then and copes with a null service.
        ASSERT_TRUE(client);
        service = std::make_unique<OnlineTranslation>(std::make_shared<RelayTranslator>(*client), *prefs, defaults);
        // The flag is read at each call, so a test can change `offline` in the middle of a
        // scenario.
        service->isOffline = [this] { return offline; };
        service->quotaUsedUp = [this] { ++quotaUsedUpCalls; };
        service->onWatchLimit = [this] { ++watchLimitCalls; };
    }
    // The service goes first, while the relay and the base class's set-up are still in place.
    void TearDown() override {
        service.reset();
        relay.reset();
        SimTest::TearDown();
    }

    template <typename T>
    T finish(Started<T>& p) {
        EXPECT_TRUE(runUntil([&] { return p.done(); }));
        return p.value();
    }
    Sentence sentence(const QString& text, const QString& from = QStringLiteral("en"),
                      const QString& to = QStringLiteral("de"), Tone tone = Tone::chat,
                      const UserGlossary& glossary = {}) {
        auto p = start(service->translateSentence(text, from, to, tone, glossary));
        return finish(p);
    }
    OnlineTranslation::Paragraphs paragraphs(const QStringList& texts, bool forWatch = false,
                                             const UserGlossary& glossary = {}) {
        // The last argument only counts its calls; the partial texts themselves are dropped.
        auto p = start(service->translateParagraphs(texts, QStringLiteral("en"), QStringLiteral("de"), false, forWatch,
                                                    glossary, [this](qsizetype, const QString&) { ++partialCalls; }));
        return finish(p);
    }
    std::optional<QString> back(const QString& text) {
        auto p = start(service->backTranslate(text, QStringLiteral("de"), QStringLiteral("en")));
        return finish(p);
    }

    // Translation requests the relay received.
    QList<LoopbackRelay::Request> translations() const {
        QList<LoopbackRelay::Request> out;
        for (const auto& r : relay->requests())
            if (r.method == "POST" && r.path.endsWith("/v1/translate")) out.append(r);
        return out;
    }
    // Waits until the relay has received `count` requests in all.
    void awaitRequests(qsizetype count) {
        // At least `count`, not exactly: several requests may arrive in one turn of the loop, and
        // an exact match could be missed.
        EXPECT_TRUE(runUntil([&] { return relay->requests().size() >= count; }));
    }
    // The index of the request whose first text is `text`.
    int requestWith(const QString& text) const {
        // With several matches, such as the same text sent twice, the first in the relay's list
        // wins; -1 means none.
        for (const auto& r : relay->requests())
            if (r.json().value(QStringLiteral("texts")).toArray().first().toString() == text) return r.index;
        return -1;
    }
    // translated({"a", "b"}) answers 200 with {"t":["a","b"]}.
    static Answer translated(const QStringList& texts) {
        return Answer::json(200, QJsonObject{{QStringLiteral("t"), QJsonArray::fromStringList(texts)}});
    }
    static Answer failing(int status, const char* error = nullptr) {
        // Without an error code the body is an empty object, so the status alone has to decide the
        // failure.
        QJsonObject body;
        if (error) body.insert(QStringLiteral("error"), QString::fromUtf8(error));
        return Answer::json(status, body);
    }
    // Each entry gets a fresh id, so two entries with the same source text stay distinct.
    static GlossaryEntry entry(const QString& source, std::optional<QString> target = std::nullopt,
                               std::optional<QString> language = std::nullopt) {
        return GlossaryEntry{QUuid::createUuid(), source, std::move(target), std::move(language), QDateTime()};
    }

    Defaults defaults;
    std::unique_ptr<Prefs> prefs;
    std::unique_ptr<LoopbackRelay> relay;
    std::unique_ptr<OnlineTranslation> service;
    LogRecorder log;
    bool offline = false;
    int quotaUsedUpCalls = 0;
    int watchLimitCalls = 0;
    int partialCalls = 0; // the relay answers batches whole
};
