// Push-to-talk dictation on virtual time: a scripted engine and the
// simulated microphone.

#include <gtest/gtest.h>

#include "Zephlet/InputBar/InputModelFixture.h"
#include "Zephlet/Voice/VoiceController.h"

namespace {

using Phase = VoiceController::Phase;
using Kind = SpeechEngines::Resolved::Kind;

// An engine whose start, partial texts and final text the test decides.
class ScriptedEngine final : public SpeechEngine {
public:
    Task<void> start(Partial p) override {
        ++starts;
        partial = std::move(p);
        co_await sleepFor(startDelay);
        if (startFails) throw SpeechEngineError("no start");
    }
    void append(const Platform::AudioBuffer& buffer) override { appended.push_back(int(buffer.floats.front())); }
    Task<QString> finish() override {
        ++finishes;
        co_await sleepFor(finishDelay);
        if (finishFails) throw SpeechEngineError("no final");
        co_return finalText;
    }
    void cancel() override { ++cancels; }

    double startDelay = 0.2;
    bool startFails = false;
    double finishDelay = 0.1;
    bool finishFails = false;
    QString finalText;
    Partial partial;
    std::vector<int> appended;
    int starts = 0;
    int finishes = 0;
    int cancels = 0;
};

class VoiceControllerTest : public InputModelTest {
protected:
    void SetUp() override {
        InputModelTest::SetUp();
        make();
        VoiceController::Parts parts;
        parts.permission = [this]() -> Task<VoicePermission::Step> {
            ++permissionChecks;
            if (permissionDelay > 0) co_await sleepFor(permissionDelay);
            co_return step;
        };
        parts.askPermission = [this]() -> Task<VoicePermission::Step> {
            co_await sleepFor(0.5);
            co_return askedStep;
        };
        parts.openSettings = [this](VoicePermission::Kind kind) { opened.push_back(kind); };
        parts.makeAudio = [this] { return std::make_shared<VoiceAudio>(sim().audioInput()); };
        // Started in place: no queue thread, so everything runs on virtual time.
        parts.startMicrophone = [](std::shared_ptr<VoiceAudio> audio) -> Task<void> {
            audio->startNow();
            co_return;
        };
        parts.resolve = [this](QString language) -> Task<SpeechEngines::Resolved> {
            resolvedFor.append(language);
            co_await sleepFor(0.05);
            SpeechEngines::Resolved r;
            r.kind = resolveKind;
            r.locale = resolvedLocale;
            r.standsInFor = standsInFor;
            if (resolveKind == Kind::ready) {
                engine = std::make_shared<ScriptedEngine>();
                if (prepareEngine) prepareEngine(*engine);
                r.engine = engine;
            }
            if (resolveKind == Kind::download) {
                r.download = [this]() -> Task<void> {
                    ++downloads;
                    co_await sleepFor(5);
                    if (downloadFails) throw Platform::PackageInstallFailure(Platform::PackageInstallError::failed);
                };
            }
            co_return r;
        };
        parts.keyIsDown = [this](std::uint32_t code) { return sim().hotKeys().keyIsDown(code); };
        voice = std::make_unique<VoiceController>(
            model.get(), parts, [this] { return barUp; }, [this] { return barUp; },
            [this](const QString& text) { notices.append(text); }, [this] { ++kept; });
        keyCode = prefs->voiceHotKey().keyCode;
    }
    void TearDown() override {
        voice.reset();
        time().advance(30);
        // Recordings stop on the microphone queue: before this desktop goes.
        VoiceAudio::microphoneQueue().drain(5);
        InputModelTest::TearDown();
    }

    // A buffer from the microphone whose samples carry `value`.
    void speak(int value) { sim().audioInput().feed(sim().audioInput().buffer(16, float(value))); }
    // The engine reports the whole text so far.
    void hear(const QString& text) {
        ASSERT_TRUE(engine && engine->partial);
        engine->partial(text);
        time().runPending();
    }
    QString text(VoiceTexts::Message m, const QString& language = {}) { return voice->text(m, language); }

    std::unique_ptr<VoiceController> voice;
    std::shared_ptr<ScriptedEngine> engine;
    std::function<void(ScriptedEngine&)> prepareEngine;
    VoicePermission::Step step = VoicePermission::Step::ready();
    double permissionDelay = 0;
    int permissionChecks = 0;
    VoicePermission::Step askedStep = VoicePermission::Step::ready();
    std::vector<VoicePermission::Kind> opened;
    Kind resolveKind = Kind::ready;
    QString resolvedLocale;
    QString standsInFor;
    QStringList resolvedFor;
    int downloads = 0;
    bool downloadFails = false;
    bool barUp = true;
    QStringList notices;
    int kept = 0;
    std::uint32_t keyCode = 0;
};

TEST_F(VoiceControllerTest, DictationShowsPartialsAndCommitsTheFinalText) {
    prefs->setTypingSource("en");
    model->setSource("Hello");
    voice->press();
    ASSERT_TRUE(voice->session);
    EXPECT_TRUE(model->voiceListening());
    time().advance(0.3);
    ASSERT_EQ(voice->session->phase, Phase::listening);
    EXPECT_EQ(resolvedFor, QStringList{"en"});
    hear("world");
    EXPECT_EQ(model->source(), "Hello world");
    engine->finalText = "world again";
    voice->release();
    EXPECT_FALSE(voice->session);
    EXPECT_FALSE(model->voiceListening());
    time().advance(0.2);
    EXPECT_EQ(model->source(), "Hello world again");
    EXPECT_EQ(log.last("voice_done").value("final"), "true");
    EXPECT_EQ(log.last("voice_done").value("chars"), "11");
    EXPECT_TRUE(notices.isEmpty());
    time().advance(10);
    EXPECT_EQ(voice->unfinished, 0);
}

TEST_F(VoiceControllerTest, PressDuringASessionOnlySetsHeld) {
    voice->press();
    const auto first = voice->session;
    voice->held = false;
    voice->press();
    EXPECT_TRUE(voice->held);
    EXPECT_EQ(voice->session, first);
    EXPECT_EQ(sim().audioInput().starts(), 1);
    voice->release();
    time().advance(1);
}

TEST_F(VoiceControllerTest, EarlyReleaseFinishesOnceListeningWithEveryBufferInOrder) {
    prepareEngine = [](ScriptedEngine& e) {
        e.startDelay = 1;
        e.finalText = QString::fromUtf8("你好");
    };
    voice->press();
    speak(1);
    speak(2);
    voice->release();
    ASSERT_TRUE(voice->session);
    EXPECT_TRUE(voice->session->releasedEarly);
    speak(3);
    time().advance(1.1);
    EXPECT_FALSE(voice->session);
    ASSERT_TRUE(engine);
    EXPECT_EQ(engine->appended, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(engine->finishes, 1);
    time().advance(0.2);
    EXPECT_EQ(log.count("voice_done"), 1);
    EXPECT_EQ(committed.size(), 1);
}

TEST_F(VoiceControllerTest, StartTimeOutEndsAStuckStartAlsoAfterAnEarlyRelease) {
    for (const bool releaseEarly : {false, true}) {
        notices.clear();
        prepareEngine = [](ScriptedEngine& e) { e.startDelay = 100; };
        voice->press();
        if (releaseEarly) voice->release();
        time().advance(17.9);
        ASSERT_TRUE(voice->session) << releaseEarly;
        time().advance(0.2);
        EXPECT_FALSE(voice->session) << releaseEarly;
        EXPECT_EQ(notices, QStringList{text(VoiceTexts::Message::failed)});
        EXPECT_GE(engine->cancels, 1);
        EXPECT_FALSE(model->voiceListening());
        time().advance(100);
    }
    EXPECT_EQ(log.count("voice_start_timeout"), 2);
}

TEST_F(VoiceControllerTest, SixtySecondLimitCommits) {
    prepareEngine = [](ScriptedEngine& e) { e.finalText = QString::fromUtf8("你好"); };
    voice->press();
    time().advance(59.9);
    ASSERT_TRUE(voice->session);
    time().advance(0.2);
    EXPECT_FALSE(voice->session);
    EXPECT_EQ(log.count("voice_limit"), 1);
    time().advance(0.2);
    EXPECT_EQ(committed.size(), 1);
}

TEST_F(VoiceControllerTest, PollReleasesAfterTwoUpTicksOnlyOnceTheKeyWasSeenDown) {
    voice->press();
    time().advance(1); // never seen down: the poll does nothing
    ASSERT_TRUE(voice->session);
    sim().hotKeys().setKeyDown(keyCode, true);
    time().advance(0.1);
    sim().hotKeys().setKeyDown(keyCode, false);
    time().advance(0.1);
    ASSERT_TRUE(voice->session);
    time().advance(0.1);
    EXPECT_FALSE(voice->session);
    EXPECT_EQ(log.count("voice_release_by_poll"), 1);
}

TEST_F(VoiceControllerTest, KeyCodesBeyondSixteenBitsReadAsUp) {
    sim().hotKeys().setKeyDown(0x1FFFF, true);
    EXPECT_FALSE(sim().hotKeys().keyIsDown(0x1FFFF));
}

TEST_F(VoiceControllerTest, BarGoneWhileListeningRestoresTheBase) {
    model->setSource(QString::fromUtf8("你好"));
    voice->press();
    time().advance(0.3);
    hear(QString::fromUtf8("世界"));
    EXPECT_EQ(model->source(), QString::fromUtf8("你好世界"));
    barUp = false;
    time().advance(0.1);
    EXPECT_FALSE(voice->session);
    EXPECT_EQ(model->source(), QString::fromUtf8("你好"));
    EXPECT_EQ(notices, QStringList{text(VoiceTexts::Message::barGone)});
    EXPECT_EQ(log.count("voice_bar_gone"), 1);
}

TEST_F(VoiceControllerTest, SwitchedOffWhileFinishingCommitsNothingAndSaysNothing) {
    prepareEngine = [](ScriptedEngine& e) {
        e.finishDelay = 1;
        e.finalText = QString::fromUtf8("你好");
    };
    voice->press();
    time().advance(0.3);
    voice->release();
    ++voice->generation;
    time().advance(3);
    EXPECT_TRUE(committed.isEmpty());
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(log.count("voice_done"), 0);
}

TEST_F(VoiceControllerTest, SecondDictationTakesTheBarAfterTheFirstCommit) {
    // The bar empties once the commit has filled the field.
    model->onCommit = [this](const QString& t) {
        committed.append(t);
        sim().time().after(0.3, [this] { model->setSource({}); });
    };
    prepareEngine = [](ScriptedEngine& e) {
        e.finishDelay = 1;
        e.finalText = QString::fromUtf8("你好");
    };
    voice->press();
    time().advance(0.3);
    voice->release();
    voice->press(); // while the first still finishes
    ASSERT_TRUE(voice->session);
    const auto second = voice->session;
    time().advance(0.5);
    EXPECT_EQ(second->phase, Phase::starting); // waits for the first
    time().advance(3);
    EXPECT_EQ(committed.size(), 1);
    EXPECT_EQ(second->phase, Phase::listening);
    EXPECT_EQ(second->base, "");
    voice->release();
    time().advance(3);
}

TEST_F(VoiceControllerTest, OneDownloadPerLanguageThenItsNotice) {
    for (const bool fails : {false, true}) {
        notices.clear();
        downloads = 0;
        downloadFails = fails;
        resolveKind = Kind::download;
        voice->press();
        voice->release();
        time().advance(0.2);
        voice->press();
        voice->release();
        time().advance(0.2);
        EXPECT_FALSE(voice->session);
        EXPECT_EQ(downloads, 1);
        EXPECT_EQ(notices, QStringList(2, text(VoiceTexts::Message::downloading, "zh-Hans")));
        time().advance(5);
        EXPECT_EQ(notices.size(), 3);
        EXPECT_EQ(notices.back(), text(fails ? VoiceTexts::Message::downloadFailed : VoiceTexts::Message::ready));
        EXPECT_FALSE(voice->isDownloading("zh-Hans"));
    }
    EXPECT_EQ(log.count("voice_model_download"), 2);
    EXPECT_EQ(log.count("voice_model_download_failed"), 1);
}

TEST_F(VoiceControllerTest, PartialsAreTidiedAndJoinedByLanguage) {
    struct Case {
        const char* typing;
        const char* base;
        const char* partial;
        const char* shown;
    };
    const Case cases[] = {
        {"zh-Hans", "", "你好 。", "你好。"},
        {"en", "Hello", "world", "Hello world"},
        {"zh-Hans", "你好", "世界", "你好世界"},
        // Control characters from the recogniser never reach the bar.
        {"en", "", "go\x07 on", "go on"},
    };
    for (const Case& c : cases) {
        prefs->setTypingSource(QString::fromUtf8(c.typing));
        model->setSource(QString::fromUtf8(c.base));
        voice->press();
        time().advance(0.3);
        hear(QString::fromUtf8(c.partial));
        EXPECT_EQ(model->source(), QString::fromUtf8(c.shown)) << c.partial;
        // Switched off: back to the base.
        ++voice->generation;
        voice->restoreBase(*voice->session);
        voice->drop(*voice->session);
        EXPECT_EQ(model->source(), QString::fromUtf8(c.base));
        time().advance(1);
    }
}

TEST_F(VoiceControllerTest, EmptyFinalFallsBackToTheShownText) {
    prepareEngine = [](ScriptedEngine& e) { e.finalText = " "; };
    voice->press();
    time().advance(0.3);
    hear(QString::fromUtf8("你好"));
    voice->release();
    time().advance(0.2);
    EXPECT_EQ(log.last("voice_done").value("final"), "true");
    EXPECT_EQ(log.last("voice_done").value("chars"), "2");
    EXPECT_EQ(committed.size(), 1);
}

TEST_F(VoiceControllerTest, NoTextAtAllRestoresTheBaseAndSaysSo) {
    for (const bool fails : {false, true}) {
        notices.clear();
        prepareEngine = [fails](ScriptedEngine& e) { e.finishFails = fails; };
        model->setSource(QString::fromUtf8("谢谢"));
        voice->press();
        time().advance(0.3);
        voice->release();
        time().advance(0.5);
        EXPECT_EQ(model->source(), QString::fromUtf8("谢谢"));
        EXPECT_EQ(notices, QStringList{text(VoiceTexts::Message::empty)});
        EXPECT_EQ(log.last("voice_done").value("final"), fails ? "false" : "true");
        EXPECT_TRUE(committed.isEmpty());
    }
    EXPECT_EQ(log.count("voice_finish_error"), 1);
}

TEST_F(VoiceControllerTest, FinalTextThatNeverComesTimesOutToTheShownText) {
    prepareEngine = [](ScriptedEngine& e) { e.finishDelay = 100; };
    voice->press();
    time().advance(0.3);
    hear(QString::fromUtf8("你好"));
    voice->release();
    time().advance(2.1);
    EXPECT_EQ(log.count("voice_finish_timeout"), 1);
    EXPECT_EQ(engine->cancels, 1);
    EXPECT_EQ(log.last("voice_done").value("final"), "false");
    EXPECT_EQ(committed.size(), 1);
    time().advance(100);
}

TEST_F(VoiceControllerTest, RefusalsAndFailuresEndWithTheirNotices) {
    using M = VoiceTexts::Message;
    // Denied microphone: the notice every time, the settings once.
    step = VoicePermission::Step::denied(VoicePermission::Kind::microphone);
    voice->press();
    voice->press();
    EXPECT_EQ(notices, QStringList(2, text(M::microphoneDenied)));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(log.last("voice_denied").value("kind"), "microphone");
    step = VoicePermission::Step::ready();

    // No microphone.
    notices.clear();
    sim().audioInput().setFormat(std::nullopt);
    voice->press();
    EXPECT_FALSE(voice->session);
    EXPECT_EQ(notices, QStringList{text(M::noMicrophone)});
    EXPECT_EQ(log.last("voice_mic_error").value("error"), "VoiceAudio.NoMicrophone#0");
    sim().audioInput().setFormat(Platform::AudioFormat{48000, 1});

    // No bar.
    notices.clear();
    barUp = false;
    voice->press();
    EXPECT_EQ(notices, QStringList{text(M::noField)});
    EXPECT_EQ(log.count("voice_no_field"), 1);
    barUp = true;

    // Unsupported language.
    notices.clear();
    resolveKind = Kind::unsupported;
    voice->press();
    time().advance(0.1);
    EXPECT_FALSE(voice->session);
    EXPECT_EQ(notices, QStringList{text(M::unsupported, "zh-Hans")});
    resolveKind = Kind::ready;

    // The engine does not start.
    notices.clear();
    prepareEngine = [](ScriptedEngine& e) { e.startFails = true; };
    voice->press();
    time().advance(0.3);
    EXPECT_FALSE(voice->session);
    EXPECT_EQ(notices, QStringList{text(M::failed)});
    EXPECT_EQ(log.count("voice_engine_error"), 1);
    EXPECT_FALSE(model->voiceListening());
}

// The permission is asked of a sound server that may take its whole
// deadline to answer: the key press returns at once, repeats of the key ask
// nothing more, and a server that never answered is no microphone.
TEST_F(VoiceControllerTest, APressWaitsForThePermissionWithoutHoldingTheMainThread) {
    using M = VoiceTexts::Message;
    permissionDelay = 3;
    step = VoicePermission::Step::noMicrophone();
    voice->press();
    voice->press();
    EXPECT_FALSE(voice->session);
    EXPECT_TRUE(notices.isEmpty());
    time().advance(3);
    EXPECT_EQ(permissionChecks, 1);
    EXPECT_EQ(notices, QStringList{text(M::noMicrophone)});
    EXPECT_EQ(log.last("voice_mic_error").value("error"), "VoiceAudio.NoMicrophone#0");
    EXPECT_FALSE(voice->session);
    voice->release();

    // Released while the answer was on its way: the dictation still
    // starts, and ends as soon as it listens.
    notices.clear();
    step = VoicePermission::Step::ready();
    permissionDelay = 0.5;
    voice->press();
    voice->release();
    time().advance(0.5);
    ASSERT_TRUE(voice->session);
    EXPECT_TRUE(voice->session->releasedEarly);
    time().advance(1);
    EXPECT_FALSE(voice->session);
    EXPECT_EQ(log.count("voice_listening"), 1);
    EXPECT_DOUBLE_EQ(log.last("voice_listening").value("ms").toDouble(), 750);
}

// British English dictated with the American model: said at the first
// dictation only, and the dictation goes on.
TEST_F(VoiceControllerTest, AnotherRegionsModelIsSaidOnce) {
    prefs->setNativeLanguage(QStringLiteral("en-GB"));
    resolvedLocale = QStringLiteral("en_US");
    standsInFor = QStringLiteral("en_GB");
    for (int i = 0; i < 2; ++i) {
        voice->press();
        time().advance(0.5);
        ASSERT_TRUE(voice->session);
        EXPECT_EQ(voice->session->phase, Phase::listening);
        voice->release();
        time().advance(1);
    }
    EXPECT_EQ(notices.count(VoiceTexts::standIn(QStringLiteral("en-GB"), QStringLiteral("en_US"))), 1);
    EXPECT_EQ(log.count("voice_model_stand_in"), 1);
}

TEST_F(VoiceControllerTest, MicrophoneEndingMidDictationFinishesWithWhatWasHeard) {
    prepareEngine = [](ScriptedEngine& e) { e.finalText = QString::fromUtf8("你好"); };
    voice->press();
    time().advance(0.3);
    sim().audioInput().endCapture();
    time().runPending();
    EXPECT_FALSE(voice->session);
    time().advance(0.2);
    EXPECT_EQ(committed.size(), 1);
    // The next press records again.
    voice->press();
    EXPECT_EQ(sim().audioInput().starts(), 2);
    voice->release();
    time().advance(1);
}

TEST_F(VoiceControllerTest, ManyPartialsWithOnlineTranslationSendFewRequests) {
    useOnline();
    answerOnline(*model);
    voice->press();
    time().advance(0.3);
    QString said;
    for (int i = 0; i < 40; ++i) {
        said += QString::fromUtf8("好");
        hear(said);
        time().advance(0.125);
    }
    engine->finalText = said;
    voice->release();
    time().advance(0.2);
    EXPECT_LE(onlineAsked.size(), 2) << onlineAsked.join("|").toStdString();
    time().advance(30);
}

} // namespace
