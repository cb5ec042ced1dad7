// The engine choice over the model inventory, the decoder pool and the
// engine over a scripted decoder.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "Support/EventLoop.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Zephlet/Voice/AnalyzerEngine.h"
#include "Zephlet/Voice/SpeechEngines.h"

namespace {

using Platform::SpeechModelStatus;
using Kind = SpeechEngines::Resolved::Kind;
using Step = Platform::Sim::SimSpeechRecognition::Step;

class SpeechEnginesTest : public SimTest {
protected:
    Platform::Sim::SimSpeechRecognition& speech() { return sim().speechRecognition(); }
    void set(const QString& locale, SpeechModelStatus::Kind kind) { speech().setStatus(locale, {kind, {"pkg"}}); }
};

TEST_F(SpeechEnginesTest, PickPrefersAnInstalledModelAndOffersTheFirstDownload) {
    set("en_GB", SpeechModelStatus::Kind::installable);
    set("en_US", SpeechModelStatus::Kind::installed);
    set("en_AU", SpeechModelStatus::Kind::installable);
    set("en_IN", SpeechModelStatus::Kind::unsupported);
    struct Case {
        QStringList candidates;
        Kind kind;
        const char* locale;
    };
    const Case cases[] = {
        {{}, Kind::unsupported, ""},
        {{"en_GB", "en_US"}, Kind::ready, "en_US"},
        {{"en_AU", "en_GB"}, Kind::download, "en_AU"},
        {{"en_IN", "en_GB"}, Kind::download, "en_GB"},
        {{"en_IN"}, Kind::unsupported, ""},
    };
    for (const Case& c : cases) {
        const SpeechEngines::Resolved r = SpeechEngines::pick(c.candidates, "en", speech(), false);
        EXPECT_EQ(r.kind, c.kind) << c.candidates.join(',').toStdString();
        EXPECT_EQ(r.locale, c.locale);
        EXPECT_EQ(bool(r.engine), c.kind == Kind::ready);
        EXPECT_EQ(bool(r.download), c.kind == Kind::download);
    }
    // Choosing loads no model.
    EXPECT_EQ(speech().loads(), 0);
}

TEST_F(SpeechEnginesTest, ResolveReadsTheLanguageAndNeverThrows) {
    set("en_US", SpeechModelStatus::Kind::installed);
    for (const auto& [language, kind] : std::vector<std::pair<QString, Kind>>{
             {"en", Kind::ready}, {"zh-Hans", Kind::unsupported}, {"", Kind::unsupported}}) {
        auto p = probe(SpeechEngines::resolve(language));
        ASSERT_TRUE(runUntil([&] { return p->done; }));
        ASSERT_TRUE(p->value) << language.toStdString();
        EXPECT_EQ(p->value->kind, kind) << language.toStdString();
    }
}

// British English on a machine with only the American model: the
// American model dictates, and the answer says which region stands in.
TEST_F(SpeechEnginesTest, ARegionWithoutAModelUsesTheLanguagesModel) {
    set("en_US", SpeechModelStatus::Kind::installed);
    struct Case {
        const char* language;
        Kind kind;
        const char* locale;
        const char* standsInFor;
    };
    const Case cases[] = {
        {"en-GB", Kind::ready, "en_US", "en_GB"},
        {"en-US", Kind::ready, "en_US", ""},
        {"en", Kind::ready, "en_US", ""},
        {"fr-CA", Kind::unsupported, "", ""},
    };
    for (const Case& c : cases) {
        auto p = probe(SpeechEngines::resolve(QString::fromLatin1(c.language)));
        ASSERT_TRUE(runUntil([&] { return p->done; }));
        ASSERT_TRUE(p->value) << c.language;
        EXPECT_EQ(p->value->kind, c.kind) << c.language;
        EXPECT_EQ(p->value->locale, c.locale) << c.language;
        EXPECT_EQ(p->value->standsInFor, c.standsInFor) << c.language;
    }
}

TEST_F(SpeechEnginesTest, DownloadInstallsTheModel) {
    set("en_US", SpeechModelStatus::Kind::installable);
    SpeechEngines::Resolved r = SpeechEngines::pick({"en_US"}, "en", speech(), false);
    ASSERT_EQ(r.kind, Kind::download);
    auto p = probe(r.download());
    time().advance(1);
    ASSERT_TRUE(p->done && p->value);
    EXPECT_EQ(SpeechEngines::pick({"en_US"}, "en", speech(), false).kind, Kind::ready);
}

TEST_F(SpeechEnginesTest, PoolLendsOneAtATimeAndFreesAfterFiveMinutes) {
    set("en_US", SpeechModelStatus::Kind::installed);
    auto first = speech().borrow("en_US");
    ASSERT_TRUE(first);
    // A second borrower waits for the first to give it back.
    auto second = std::async(std::launch::async, [&] { return speech().borrow("en_US"); });
    EXPECT_EQ(second.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    first.reset();
    auto again = second.get();
    ASSERT_TRUE(again);
    again.reset();
    EXPECT_EQ(speech().loads(), 1);
    time().advance(299);
    EXPECT_EQ(speech().loads(), 1);
    EXPECT_TRUE(speech().borrow("en_US")); // used again: the five minutes start over
    time().advance(299);
    auto fresh = speech().borrow("en_US");
    EXPECT_EQ(speech().loads(), 1);
    fresh.reset();
    time().advance(301);
    EXPECT_TRUE(speech().borrow("en_US"));
    EXPECT_EQ(speech().loads(), 2);
    EXPECT_FALSE(speech().borrow("fr_FR")); // no model
}

// 100 ms of 16 kHz audio: one read of the volatile text each.
Platform::AudioBuffer tenth() {
    Platform::AudioBuffer b;
    b.format = {16000, 1, Platform::SampleType::int16};
    b.ints.assign(1600, 0);
    return b;
}

struct Decoded {
    QStringList partials;
    QString final;
};

class EngineTest : public SpeechEnginesTest {
protected:
    Decoded run(bool legacy, int buffers) {
        AnalyzerEngine engine(speech(), "en_US", "en", legacy);
        auto partials = std::make_shared<QStringList>();
        auto mutex = std::make_shared<std::mutex>();
        auto started = probe(engine.start([partials, mutex](const QString& t) {
            std::lock_guard lock(*mutex);
            partials->append(t);
        }));
        EXPECT_TRUE(runUntil([&] { return started->done; }));
        for (int i = 0; i < buffers; ++i)
            engine.append(tenth());
        auto finished = probe(engine.finish());
        EXPECT_TRUE(runUntil([&] { return finished->done; }));
        std::lock_guard lock(*mutex);
        return {*partials, finished->value.value_or("<error>")};
    }
};

TEST_F(EngineTest, UtterancesCloseWhenSpeechEndsAndTheOpenOneEndsTheText) {
    set("en_US", SpeechModelStatus::Kind::installed);
    for (const bool legacy : {false, true}) {
        speech().setScript("en_US", {{"go", true}, {"go for", true}, {"go forward", false}, {"ten", true}});
        const Decoded d = run(legacy, 4);
        EXPECT_EQ(d.partials, (QStringList{"go", "go for", "go forward", "go forward ten"})) << legacy;
        EXPECT_EQ(d.final, "go forward ten") << legacy;
    }
}

TEST_F(EngineTest, OnlyVolatileResultsMakeTheFinalText) {
    set("en_US", SpeechModelStatus::Kind::installed);
    speech().setScript("en_US", {{"go", true}, {"go on", true}});
    EXPECT_EQ(run(false, 2).final, "go on");
    speech().setScript("en_US", {});
    EXPECT_EQ(run(false, 3).final, "");
}

TEST_F(EngineTest, FinishWithoutStartIsEmptyAndCancelEndsTheWait) {
    set("en_US", SpeechModelStatus::Kind::installed);
    {
        AnalyzerEngine engine(speech(), "en_US", "en");
        auto finished = probe(engine.finish());
        ASSERT_TRUE(finished->done);
        EXPECT_EQ(finished->value, QString());
        engine.cancel();
        engine.cancel();
    }
    AnalyzerEngine engine(speech(), "en_US", "en");
    auto started = probe(engine.start({}));
    ASSERT_TRUE(runUntil([&] { return started->done; }));
    engine.append(tenth());
    engine.cancel();
    auto finished = probe(engine.finish());
    ASSERT_TRUE(runUntil([&] { return finished->done; }));
    EXPECT_TRUE(finished->errorAs<Cancelled>());
}

TEST_F(EngineTest, StartFailsWithoutAModel) {
    AnalyzerEngine engine(speech(), "xx_XX", "xx");
    auto started = probe(engine.start({}));
    ASSERT_TRUE(runUntil([&] { return started->done; }));
    EXPECT_TRUE(started->errorAs<SpeechEngineError>());
}

} // namespace
