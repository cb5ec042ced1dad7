#pragma once

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>

#include "InputModelFixture.h"
#include "Support/EventLoop.h"
#include "Support/LoopbackRelay.h"
#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Online/OnlineUsage.h"
#include "Zephlet/Online/RelayTranslator.h"

// The input bar's model over the real online translator and a loopback
// relay: requests travel over real sockets, every wait (debounces, the slow
// mark, the relay's delayed answers, deadlines) runs on virtual time.
//
// The relay translates a sentence into `replies[text]` ("Hello there" when
// not set), prefixed by the tone when it is not chat ("business Hello
// there"), and back-translations into `backReplies[text]` ("你好呀" when not
// set).
class InputModelRelayTest : public InputModelTest {
protected:
    using Answer = LoopbackRelay::Answer;

    void SetUp() override {
        InputModelTest::SetUp();
        relay = std::make_unique<LoopbackRelay>();
        relay->setHandler([this](const LoopbackRelay::Request& request) { return answer(request); });
        prefs->setOnlineTranslation(true);
        remakeOnline();
    }
    void TearDown() override {
        for (int held : relay->held())
            relay->release(held, Answer::raw(503, QByteArray()));
        runUntil([] { return true; });
        InputModelTest::TearDown();
        relay.reset();
    }

    // A fresh online translator over the relay (nothing announced, no rest,
    // nothing used today), for the next make().
    void remakeOnline(std::shared_ptr<const OnlineTranslating> provider = {}) {
        model.reset();
        if (online) {
            // Every call of the old one ends first (the deadlines pass).
            for (int held : relay->held())
                relay->release(held, Answer::raw(503, QByteArray()));
            time().advance(kNever * 2);
            online.reset();
        }
        usage = std::make_unique<Defaults>();
        if (!provider) {
            auto client = RelayTranslator::make(relay->baseURL(), QString(64, QLatin1Char('d')),
                                                QStringLiteral("edition=website; version=1.0; installed=2025-01"),
                                                &ChatCompletions::session());
            provider = std::make_shared<RelayTranslator>(*client);
        }
        online = std::make_unique<OnlineTranslation>(std::move(provider), *prefs, *usage);
        online->isOffline = [this] { return offline; };
        online->quotaUsedUp = [] {};
        // No second attempt unless a test asks for one.
        online->hedgeTiming = [this](const OnlineRequest&) { return hedge; };
    }

    Answer answer(const LoopbackRelay::Request& request) {
        if (!request.path.endsWith("/v1/translate")) return LoopbackRelay::defaultAnswer(request);
        const QJsonObject body = request.json();
        const bool back = body.value(QStringLiteral("kind")).toString() == QStringLiteral("back");
        const QString tone = body.value(QStringLiteral("tone")).toString();
        QJsonArray out;
        for (const QJsonValue& value : body.value(QStringLiteral("texts")).toArray()) {
            const QString text = value.toString();
            if (back) {
                out.append(backReplies.value(text, QStringLiteral("你好呀")));
            } else {
                const QString reply = replies.value(text, QStringLiteral("Hello there"));
                out.append(tone.isEmpty() ? reply : tone + QLatin1Char(' ') + reply);
            }
        }
        if (back && backFails) return Answer::raw(503, QByteArray());
        return Answer::json(200, QJsonObject{{QStringLiteral("t"), out}}, back ? backAfter : answerAfter);
    }

    // Translation requests that reached the relay.
    QList<LoopbackRelay::Request> sentences() const { return sent(false); }
    QList<LoopbackRelay::Request> backs() const { return sent(true); }
    QList<LoopbackRelay::Request> sent(bool back) const {
        QList<LoopbackRelay::Request> out;
        for (const auto& r : relay->requests())
            if (r.path.endsWith("/v1/translate") &&
                (r.json().value(QStringLiteral("kind")).toString() == QStringLiteral("back")) == back)
                out.append(r);
        return out;
    }
    static QString firstText(const LoopbackRelay::Request& r) {
        return r.json().value(QStringLiteral("texts")).toArray().first().toString();
    }
    static QString toneOf(const LoopbackRelay::Request& r) {
        const QString tone = r.json().value(QStringLiteral("tone")).toString();
        return tone.isEmpty() ? QStringLiteral("chat") : tone;
    }
    // Waits (in real time, for the sockets) until the condition holds.
    void await(const std::function<bool()>& condition) { ASSERT_TRUE(runUntil(condition)); }
    // Types a sentence and lets the online translation (and its back line)
    // come: the debounce passes on virtual time, the sockets in real time.
    void typeAndAwaitOnline(const QString& text) {
        type(text);
        time().advance(timingOnline());
        await([this] { return model->onlineExpected().isEmpty(); });
        await([this] { return model->backWaitingFor().isEmpty(); });
    }
    double timingOnline() const { return model->timing.online + 0.01; }

    std::unique_ptr<LoopbackRelay> relay;
    std::unique_ptr<Defaults> usage;
    bool offline = false;
    double answerAfter = 0; // seconds before a sentence is answered
    double backAfter = 0;   // before a back-translation is
    bool backFails = false;
    OnlineTranslation::HedgeTiming hedge{100, 200};
    QHash<QString, QString> replies;
    QHash<QString, QString> backReplies;
};
