// Tones of the input bar's model over a loopback relay.
#include "InputModelRelayFixture.h"

namespace {

// An online provider that is not the relay: it takes no tone.
class PlainProvider final : public OnlineTranslating {
public:
    Task<OnlineResult> send(OnlineRequest request, std::optional<OnlineAttempt>, CancelToken) const override {
        co_return OnlineResult{{QStringLiteral("Plain ") + request.texts.value(0)}, std::nullopt};
    }
};

class InputModelToneTest : public InputModelRelayTest {
protected:
    // The sentence "你好" shown online in a tone.
    InputModel& shownOnline(Tone shown) {
        InputModel& m = make();
        m.chooseTone(shown, false);
        typeAndAwaitOnline(QStringLiteral("你好"));
        EXPECT_EQ(m.translatedTone(), shown);
        return m;
    }
    QStringList sentTones() const {
        QStringList tones;
        for (const auto& r : sentences())
            tones.append(toneOf(r));
        return tones;
    }
};

TEST_F(InputModelToneTest, QuickPressesSendOneRequestForTheLastTone) {
    InputModel& m = shownOnline(Tone::chat);
    EXPECT_EQ(m.translation(), QStringLiteral("Hello there"));
    m.chooseTone(Tone::business, true);
    time().advance(0.3);
    m.chooseTone(Tone::romance, true);
    time().advance(0.39);
    EXPECT_TRUE(m.toneChangePending());
    EXPECT_TRUE(m.translationIsDraft()); // the chat text no longer fits
    EXPECT_EQ(m.translation(), QStringLiteral("Hello there"));
    EXPECT_EQ(sentTones(), QStringList{QStringLiteral("chat")});
    time().advance(0.02);
    EXPECT_FALSE(m.toneChangePending());
    await([&] { return m.translatedTone() == Tone::romance; });
    EXPECT_EQ(sentTones(), (QStringList{QStringLiteral("chat"), QStringLiteral("romance")}));
    EXPECT_EQ(m.translation(), QStringLiteral("romance Hello there"));
    EXPECT_FALSE(m.translationIsDraft());

    // Presses that come back to the tone on show ask for nothing.
    for (Tone tone : {Tone::chat, Tone::business, Tone::romance})
        m.chooseTone(tone, true);
    time().advance(1);
    EXPECT_EQ(sentences().size(), 2);

    // The same tone again is remembered for the application, nothing else.
    const QString app = QStringLiteral("com.example.chat");
    m.toneMemory().set(Tone::romance, app);
    m.setTarget(app);
    m.toneMemory().set(Tone::business, app);
    m.chooseTone(Tone::romance, false);
    EXPECT_EQ(m.toneMemory().tone(app), Tone::romance);
    time().advance(1);
    EXPECT_EQ(sentences().size(), 2);

    // A commit applies a pending change at once.
    m.chooseTone(Tone::business, true);
    answerAfter = 0.5;
    m.commit();
    EXPECT_FALSE(m.toneChangePending());
    await([&] { return sentences().size() == 3; });
    time().advance(0.6);
    await([&] { return !committed.isEmpty(); });
    EXPECT_EQ(committed, QStringList{QStringLiteral("business Hello there")});
}

TEST_F(InputModelToneTest, ResultForAnotherToneIsDropped) {
    InputModel& m = make();
    m.chooseTone(Tone::business, false);
    answerAfter = 2;
    type(QStringLiteral("你好"));
    time().advance(timingOnline());
    await([&] { return sentences().size() == 1; });
    time().advance(0.2);
    m.chooseTone(Tone::romance, false); // sent at once
    await([&] { return sentences().size() == 2; });
    EXPECT_EQ(sentTones(), (QStringList{QStringLiteral("business"), QStringLiteral("romance")}));

    time().advance(1.9); // the business answer comes
    await([&] { return log.count(QStringLiteral("online_translated")) == 1; });
    EXPECT_EQ(m.translation(), QStringLiteral("Hello"));
    EXPECT_FALSE(m.showingOnline());
    EXPECT_EQ(m.onlineExpectedTone(), Tone::romance);
    time().advance(0.2);
    await([&] { return m.showingOnline(); });
    EXPECT_EQ(m.translation(), QStringLiteral("romance Hello there"));
    EXPECT_EQ(m.translatedTone(), Tone::romance);
}

TEST_F(InputModelToneTest, FailedRequestInTheNewTonePutsTheDevicesTranslationBack) {
    struct Case {
        const char* name;
        bool devicePack; // else the device never translated the sentence
        QString shown;   // after the failure
    };
    const Case cases[] = {
        {"the device's translation exists", true, QStringLiteral("Hello")},
        {"none exists", false, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay->setHandler([this](const LoopbackRelay::Request& request) { return answer(request); });
        engine().setStatus(QStringLiteral("zh-Hans"), QStringLiteral("en"),
                           c.devicePack ? Platform::PackAvailability{Platform::PackStatus::installed, {}}
                                        : Platform::PackAvailability{Platform::PackStatus::supported,
                                                                     QStringLiteral("apertium-zho-eng")});
        remakeOnline();
        InputModel& m = shownOnline(Tone::business);
        EXPECT_EQ(m.localDraft().has_value(), c.devicePack);
        relay->setHandler([](const LoopbackRelay::Request&) { return Answer::raw(503, QByteArray()); });
        const qsizetype before = sentences().size();
        m.chooseTone(Tone::romance, false);
        EXPECT_EQ(m.translation(), QStringLiteral("business Hello there")); // on show as a draft meanwhile
        EXPECT_TRUE(m.translationIsDraft());
        await([&] { return m.onlineExpected().isEmpty(); });
        EXPECT_EQ(sentences().size() - before, 1);
        EXPECT_EQ(m.translation(), c.shown);
        EXPECT_EQ(m.translatedTone(), std::nullopt);
        EXPECT_EQ(m.toneOff(), c.devicePack ? std::optional<ToneOff>(ToneOff::error) : std::nullopt);
        if (!c.devicePack) {
            // The device is asked for it.
            EXPECT_EQ(m.pendingText(), QStringLiteral("你好"));
            EXPECT_TRUE(m.localDeferredFor().isEmpty());
        }
    }
}

TEST_F(InputModelToneTest, ToneOffTellsWhyTheChosenToneDoesNotShow) {
    struct Case {
        const char* name;
        Tone tone;
        std::function<void()> setUp; // before the model is made
        std::function<void(InputModel&)> act;
        std::optional<ToneOff> off;
    };
    const auto typeChinese = [this](InputModel&) {
        typeAndAwaitOnline(QStringLiteral("你好"));
        time().advance(1);
    };
    const auto failing = [this](int status, const char* error) {
        return [this, status, error] {
            relay->setHandler([status, error](const LoopbackRelay::Request&) {
                QJsonObject body;
                if (error) body.insert(QStringLiteral("error"), QString::fromUtf8(error));
                return Answer::json(status, body);
            });
        };
    };
    const auto nothing = [] {};
    const Case cases[] = {
        {"shown online in the tone", Tone::business, nothing, typeChinese, std::nullopt},
        {"chat never is off", Tone::chat, [this] { offline = true; }, typeChinese,
         std::nullopt},
        {"offline", Tone::business, [this] { offline = true; }, typeChinese, ToneOff::offline},
        {"relay busy", Tone::business, failing(503, nullptr), typeChinese, ToneOff::error},
        {"relay's service paused", Tone::business, failing(503, "service_paused"), typeChinese, ToneOff::quota},
        {"day used up", Tone::business, failing(429, "device_daily_limit"), typeChinese, ToneOff::quota},
        {"too long for the relay", Tone::business, failing(413, nullptr), typeChinese, ToneOff::tooLong},
        {"no answer in time", Tone::romance, [this] { hedge = {3, 4}; answerAfter = 10; },
         [this](InputModel&) {
             const qsizetype before = sentences().size();
             type(QStringLiteral("你好"));
             time().advance(timingOnline());
             await([&] { return sentences().size() == before + 1; });
             time().advance(4.1);
             await([&] { return model->onlineExpected().isEmpty(); });
         },
         ToneOff::slow},
        {"the commit stopped waiting", Tone::business, [this] { answerAfter = 10; },
         [this](InputModel& m) {
             type(QStringLiteral("你好"));
             time().advance(0.5);
             m.commit();
             time().advance(1.6);
             EXPECT_EQ(committed, QStringList{QStringLiteral("Hello")});
         },
         ToneOff::slow},
        {"awaiting the online translation", Tone::business, [this] { answerAfter = 10; },
         [this](InputModel&) {
             type(QStringLiteral("你好"));
             time().advance(1);
         },
         std::nullopt},
        {"dictation", Tone::business, nothing,
         [](InputModel& m) { m.setVoiceListening(true); }, ToneOff::listening},
        {"already in the foreign language", Tone::business, nothing,
         [this](InputModel&) {
             type(QStringLiteral("See you later"));
             time().advance(1);
         },
         ToneOff::alreadyTarget},
        {"a provider that takes no tone", Tone::business,
         [this] { remakeOnline(std::make_shared<PlainProvider>()); }, typeChinese,
         ToneOff::direct},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay->setHandler([this](const LoopbackRelay::Request& request) { return answer(request); });
        offline = false;
        answerAfter = 0;
        hedge = {100, 200};
        remakeOnline();
        c.setUp();
        InputModel& m = make();
        m.chooseTone(c.tone, false);
        c.act(m);
        EXPECT_EQ(m.toneOff(), c.off);
        EXPECT_EQ(m.toneOffNow(), c.off);
        for (int held : relay->held())
            relay->release(held, Answer::raw(503, QByteArray()));
    }
}

TEST_F(InputModelToneTest, StatusMenuShowsTheFrontApplicationsTone) {
    const QString mail = QStringLiteral("com.example.mail");
    const QString chat = QStringLiteral("com.example.chat");
    InputModel& m = make();
    m.toneMemory().set(Tone::romance, mail);
    m.noteFrontApp(mail, QStringLiteral("Mail"));
    EXPECT_EQ(m.statusMenuTone(), std::make_tuple(mail, std::optional<QString>(QStringLiteral("Mail")), Tone(Tone::romance)));
    // The bar's own tone for its target.
    m.setTarget(chat);
    m.chooseTone(Tone::business, false);
    m.noteFrontApp(chat, QStringLiteral("Chat"));
    EXPECT_EQ(std::get<2>(*m.statusMenuTone()), Tone::business);
    prefs->setOnlineTranslation(false);
    EXPECT_EQ(m.statusMenuTone(), std::nullopt);
}

} // namespace
