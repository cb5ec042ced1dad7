/*
 * Drives a ScreenResultModel with two competing translators, a simulated on-device engine and a
 * scripted online answer, and checks which result ends up on show. A test builds the model through
 * make(), hands paragraphs to recognized(), then advances virtual time past one answer or both and
 * reads the phase, translations, draft flag, log and printed text. The fixture itself starts the
 * on-device pass when the model announces a config change, so a test without that signal sees no
 * device call. Preferences are shared beyond the fixture, hence they are saved before each test
 * and restored after it.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Foundation/Async.h"
#include "Platform/Sim/SimServices.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/CaptureView/ScreenResultModel.h"

namespace {

using Phase = ScreenResultModel::Phase;
using Results = QList<std::optional<QString>>;

const QString en = QStringLiteral("en");
const QString es = QStringLiteral("es");

// The capture model over the simulated on-device engine (English to
// Spanish) and a scripted online pass, on virtual time. The model runs its
// on-device pass whenever its config changes, as the capture view does.
class ScreenResultModelTest : public SimTest {
protected:
    // Spanish as the native language is the translation target and English the foreign one. The
    // engine's delay of 1 sets the races below: an online answer at 0.5 beats the device, one at 2
    // or later follows it.
    void SetUp() override {
        SimTest::SetUp();
        savedNative = Prefs::shared().nativeLanguage();
        savedForeign = Prefs::shared().foreignLanguage();
        Prefs::shared().setNativeLanguage(es);
        Prefs::shared().setForeignLanguage(en);
        online = std::make_unique<OnlineTranslation>(nullptr, Prefs::shared(), usageStore);
        auto& engine = sim().translation();
        engine.setTranslation(en, es, QStringLiteral("One"), QStringLiteral("Uno"));
        engine.setTranslation(en, es, QStringLiteral("Two"), QStringLiteral("Dos"));
        engine.setDelay(1);
    }
    void TearDown() override {
        // The model goes first because it was built with a raw pointer to `online`. Advancing the
        // clock then lets sleeping scripted answers finish while the fixture's objects still
        // exist, and only after that is `online` released.
        model.reset();
        time().advance(100);
        online.reset();
        Prefs::shared().setNativeLanguage(savedNative);
        Prefs::shared().setForeignLanguage(savedForeign);
        SimTest::TearDown();
    }

    // Online on or off; when on, it answers `reply` after `onlineDelay`
    // seconds, or throws when `reply` is none.
    ScreenResultModel& make(bool onlineOn, std::optional<OnlineTranslation::Paragraphs> reply = {},
                            double onlineDelay = 2, std::optional<QString> source = en) {
        // Replaces any model from an earlier call, so references returned before are dangling from
        // here on. The fixture's lists, log and printed text are not reset; a test that loops has
        // to clear what it checks.
        model = std::make_unique<ScreenResultModel>(online.get());
        // Ignores the text, so the test alone decides which language is detected; none stands for
        // an undecided source.
        model->sourceLanguage = [source](const QString&) { return source; };
        model->onlineOn = [onlineOn] { return onlineOn; };
        // The call is recorded before the delay starts, so a test can check what was asked without
        // advancing the clock.
        model->translateOnline = [this, reply, onlineDelay](QStringList p, QString from, QString to, bool marks) {
            onlineAsked.append({p, from, to, marks});
            return scripted(reply, onlineDelay);
        };
        // Reads the field at the time of the call, so a test may set `printing` after make().
        model->printsResults = [this] { return printing; };
        model->print = [this](const QByteArray& bytes) { printedOut += QString::fromUtf8(bytes); };
        // With the model as context object, the connection ends when the model is destroyed, and
        // the lambda never runs with an empty `model` pointer on its behalf.
        QObject::connect(model.get(), &ScreenResultModel::configChanged, model.get(),
                         [this] { detach(model->runConfigured()); });
        QObject::connect(model.get(), &ScreenResultModel::phaseChanged, model.get(),
                         [this] { phases.append(model->phase().kind); });
        return *model;
    }

    // A coroutine of its own: a coroutine lambda's captures die with the
    // model that holds it, while its answer may still be on the way.
    static Task<OnlineTranslation::Paragraphs> scripted(std::optional<OnlineTranslation::Paragraphs> reply,
                                                        double delay) {
        co_await sleepFor(delay);
        // No reply at all means the whole call fails. That differs from a reply whose paragraphs
        // are all none, which arrives normally and may carry an OnlineFailure.
        if (!reply) throw std::runtime_error("relay gone");
        co_return *reply;
    }

    struct Asked {
        QStringList paragraphs;
        QString from, to;
        bool marks;
    };

    // Declared before `online`, which is constructed with it, so it is also destroyed later.
    Defaults usageStore;
    std::unique_ptr<OnlineTranslation> online;
    std::unique_ptr<ScreenResultModel> model;
    QList<Asked> onlineAsked;
    QList<Phase::Kind> phases;
    bool printing = false;
    QString printedOut;
    LogRecorder log;
    QString savedNative, savedForeign;
};

// The blank middle entry is dropped by the model, so two originals remain and scripted replies
// hold two entries, not three.
const QStringList twoParagraphs = {QStringLiteral("One"), QStringLiteral("  "), QStringLiteral("Two")};

// Input that is blank, or already in the target language, ends in its own phase with one log
// event. The es-MX case shows that a regional variant counts as the target es.
TEST_F(ScreenResultModelTest, EarlyEndsTranslateNothing) {
    struct Case {
        const char* name;
        QStringList paragraphs;
        std::optional<QString> source;
        Phase::Kind phase;
        const char* event;
    };
    const Case cases[] = {
        {"blank only", {QStringLiteral(" \n"), QString()}, en, Phase::noText, "screen_no_text"},
        {"already Spanish", {QStringLiteral("Hola")}, QStringLiteral("es-MX"), Phase::sameLanguage,
         "screen_same_language"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        log.entries.clear();
        onlineAsked.clear();
        sim().translation().clearCalls();
        // Online is switched on here so that an empty `onlineAsked` proves the early end, not
        // merely the setting.
        ScreenResultModel& m = make(true, OnlineTranslation::Paragraphs{}, 2, c.source);
        m.recognized(c.paragraphs);
        time().advance(10);
        EXPECT_EQ(m.phase().kind, c.phase);
        EXPECT_EQ(log.count(QString::fromLatin1(c.event)), 1);
        EXPECT_TRUE(onlineAsked.isEmpty());
        EXPECT_TRUE(sim().translation().calls().isEmpty());
        EXPECT_FALSE(m.config());
    }
}

TEST_F(ScreenResultModelTest, OnDeviceOnlyWhenOnlineIsOff) {
    ScreenResultModel& m = make(false);
    printing = true;
    m.recognized(twoParagraphs);
    EXPECT_EQ(m.phase().kind, Phase::translating);
    ASSERT_TRUE(m.config());
    EXPECT_EQ(m.config()->source, en);
    // Checked without advancing time: the phase, config and originals are all set by the time
    // recognized() returns.
    EXPECT_EQ(m.originals(), (QStringList{"One", "Two"}));
    time().advance(5);
    EXPECT_EQ(m.phase().kind, Phase::done);
    EXPECT_EQ(m.translations(), (QStringList{"Uno", "Dos"}));
    EXPECT_FALSE(m.draft());
    EXPECT_TRUE(onlineAsked.isEmpty());
    EXPECT_EQ(log.last("screen_translated").value("paragraphs"), "2");
    // The arrow tells the source of a line: → for the device, ⇒ for online, as the next test
    // shows.
    EXPECT_EQ(printedOut, QStringLiteral("One\n→ Uno\n\nTwo\n→ Dos\n"));
}

TEST_F(ScreenResultModelTest, CompleteOnlineFirstWinsAndStays) {
    ScreenResultModel& m = make(true, OnlineTranslation::Paragraphs{{QStringLiteral("Uno!"), QStringLiteral("Dos!")}, {}},
                                0.5);
    printing = true;
    m.keepsMarks = true;
    m.recognized(twoParagraphs);
    ASSERT_EQ(onlineAsked.size(), 1);
    EXPECT_EQ(onlineAsked[0].from, en);
    EXPECT_EQ(onlineAsked[0].to, es);
    EXPECT_TRUE(onlineAsked[0].marks);
    time().advance(0.6);
    EXPECT_EQ(m.phase().kind, Phase::done);
    EXPECT_EQ(m.translations(), (QStringList{"Uno!", "Dos!"}));
    EXPECT_FALSE(m.draft());
    time().advance(5); // the on-device answer comes later and changes nothing
    EXPECT_EQ(m.translations(), (QStringList{"Uno!", "Dos!"}));
    EXPECT_FALSE(m.draft());
    EXPECT_EQ(log.last("screen_online").value("used"), "2");
    // Compared after the device's late answer too, so a second printout would fail here.
    EXPECT_EQ(printedOut, QStringLiteral("One\n⇒ Uno!\n\nTwo\n⇒ Dos!\n"));
}

TEST_F(ScreenResultModelTest, OnDeviceDraftThenOnlineReplacesWhatItTranslated) {
    ScreenResultModel& m = make(true, OnlineTranslation::Paragraphs{{std::nullopt, QStringLiteral("DOS")}, {}}, 10);
    m.recognized(twoParagraphs);
    time().advance(5);
    EXPECT_EQ(m.phase().kind, Phase::done);
    EXPECT_EQ(m.translations(), (QStringList{"Uno", "Dos"}));
    EXPECT_TRUE(m.draft());
    // Brings the clock to 11, past the online answer at 10. Its first entry is none, so "Uno"
    // stays, while "DOS" replaces "Dos".
    time().advance(6);
    EXPECT_EQ(m.translations(), (QStringList{"Uno", "DOS"}));
    EXPECT_FALSE(m.draft());
    // The online replacement announces no further phase change; the phase stays done from the
    // draft on.
    EXPECT_EQ(phases, (QList<Phase::Kind>{Phase::translating, Phase::done}));
}

TEST_F(ScreenResultModelTest, PartialOnlineWithThePackMissingFillsTheGapsOnTheDevice) {
    ScreenResultModel& m = make(true, OnlineTranslation::Paragraphs{{QStringLiteral("UNO"), std::nullopt}, {}}, 2);
    m.localInstalled = [](std::optional<QString>, QString) -> Task<bool> { co_return false; };
    m.recognized(twoParagraphs);
    // Long enough for the installed check to answer, yet far short of the online reply at 2.
    time().advance(0.1);
    EXPECT_TRUE(m.localDeferred());
    EXPECT_FALSE(m.config());
    EXPECT_EQ(log.last("local_deferred").value("where"), "screen");
    time().advance(2);
    ASSERT_TRUE(m.config()); // started once the online result arrived
    EXPECT_FALSE(m.localDeferred());
    time().advance(2);
    // The device pass could translate both paragraphs, but only the gap takes its text; "UNO" is
    // not overwritten by "Uno".
    EXPECT_EQ(m.translations(), (QStringList{"UNO", "Dos"}));
    EXPECT_FALSE(m.draft());
}

TEST_F(ScreenResultModelTest, OnlineFailingEntirelyShowsOnDeviceAndTellsOncePerKind) {
    struct Case {
        const char* name;
        std::optional<OnlineFailure> failure;
        bool noticeEachTime;
        bool silent;
    };
    const Case cases[] = {
        {"busy", OnlineFailure::busy, false, false},
        {"too long", OnlineFailure::tooLong, true, false},
        {"bad output", OnlineFailure::badOutput, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int run = 0; run < 2; ++run) {
            // Each run gets a new model while `online` stays the same, so what has already been
            // told must be remembered outside the model.
            ScreenResultModel& m =
                make(true, OnlineTranslation::Paragraphs{{std::nullopt, std::nullopt}, c.failure}, 3);
            m.recognized(twoParagraphs);
            time().advance(10);
            EXPECT_EQ(m.translations(), (QStringList{"Uno", "Dos"}));
            EXPECT_FALSE(m.draft());
            // Busy is told in run 0 only, too long in both runs, and bad output in neither.
            const bool told = !c.silent && (run == 0 || c.noticeEachTime);
            EXPECT_EQ(m.notice().isEmpty(), !told) << "run " << run;
            if (told) {
                EXPECT_EQ(m.notice(), OnlineTranslation::message(*c.failure, OnlineTranslation::Place::screen));
            }
        }
    }
}

TEST_F(ScreenResultModelTest, BothFailing) {
    // Stays in force for both blocks, so the device fails in each.
    sim().translation().setFailure(TranslationError::unsupportedLanguagePairing);
    {
        SCOPED_TRACE("nothing online");
        ScreenResultModel& m = make(true, std::nullopt, 2);
        m.recognized(twoParagraphs);
        time().advance(10);
        // The error shown is the device's, not the "relay gone" thrown by the online call.
        EXPECT_EQ(m.phase(), Phase::failure(Log::error(TranslationError::unsupportedLanguagePairing)));
        EXPECT_EQ(log.last("screen_translate_error").value("error"), m.phase().error);
    }
    {
        SCOPED_TRACE("one paragraph online");
        ScreenResultModel& m = make(true, OnlineTranslation::Paragraphs{{std::nullopt, QStringLiteral("DOS")},
                                                                        OnlineFailure::busy},
                                    10);
        m.recognized(twoParagraphs);
        time().advance(5); // the device failed; online is still awaited
        EXPECT_EQ(m.phase().kind, Phase::translating);
        time().advance(10);
        EXPECT_EQ(m.phase().kind, Phase::done);
        // A paragraph that neither side translated keeps its place as an empty string, so
        // translations still line up with the originals.
        EXPECT_EQ(m.translations(), (QStringList{"", "DOS"}));
    }
}

TEST_F(ScreenResultModelTest, NoSourceDecided) {
    // The engine is told the user's foreign language; with none that
    // differs from the target the pass fails clearly.
    {
        ScreenResultModel& m = make(false, {}, 2, std::nullopt);
        m.recognized(twoParagraphs);
        ASSERT_TRUE(m.config());
        // The config leaves the source open; the fallback to English appears only in the call that
        // reaches the engine.
        EXPECT_FALSE(m.config()->source);
        time().advance(5);
        EXPECT_EQ(m.translations(), (QStringList{"Uno", "Dos"}));
        ASSERT_FALSE(sim().translation().calls().isEmpty());
        EXPECT_EQ(sim().translation().calls().last().source, en);
    }
    // Now the foreign language equals the target es, which leaves no usable fallback.
    Prefs::shared().setForeignLanguage(es);
    {
        ScreenResultModel& m = make(false, {}, 2, std::nullopt);
        m.recognized(twoParagraphs);
        time().advance(5);
        EXPECT_EQ(m.phase(), Phase::failure(Log::error(TranslationError::unableToIdentifyLanguage)));
    }
}

// A reply in the other Chinese script is converted to the target's: Traditional becomes Simplified
// for zh-Hans and the reverse for zh-Hant. With English as the target the same characters pass
// through unchanged.
TEST_F(ScreenResultModelTest, OnlineChineseFollowsTheTargetScript) {
    struct Case {
        const char* native;
        QString reply, shown;
    };
    const Case cases[] = {
        {"zh-Hans", QStringLiteral("這是測試"), QStringLiteral("这是测试")},
        {"zh-Hant", QStringLiteral("这是测试"), QStringLiteral("這是測試")},
        {"en", QStringLiteral("這是測試"), QStringLiteral("這是測試")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.native);
        Prefs::shared().setNativeLanguage(QString::fromLatin1(c.native));
        ScreenResultModel& m = make(true, OnlineTranslation::Paragraphs{{c.reply}, {}}, 1, QStringLiteral("ja"));
        m.recognized({QStringLiteral("これはテスト")});
        time().advance(10);
        EXPECT_EQ(m.translations(), (QStringList{c.shown}));
    }
}

TEST_F(ScreenResultModelTest, PrintsOnlyWithTheSwitch) {
    ScreenResultModel& m = make(false);
    m.printsResults = nullptr;
    model->print = [this](const QByteArray& bytes) { printedOut += QString::fromUtf8(bytes); };
    // The default check reads the launch arguments.
    ScreenResultModel defaults(online.get());
    // Puts the default check from a fresh model in place of the one make() installed, which would
    // only report `printing`.
    m.printsResults = defaults.printsResults;
    LaunchArguments::setForTesting(QStringList{QStringLiteral("zephlet")});
    m.recognized(twoParagraphs);
    time().advance(5);
    EXPECT_EQ(m.phase().kind, Phase::done);
    EXPECT_TRUE(printedOut.isEmpty());
    LaunchArguments::setForTesting(QStringList{QStringLiteral("zephlet"), QStringLiteral("--print-result")});
    // The same check now answers true, so it reads the arguments at each call and keeps no earlier
    // result.
    EXPECT_TRUE(m.printsResults());
    // Drops the override so that later tests do not see these arguments.
    LaunchArguments::setForTesting(std::nullopt);
}

TEST_F(ScreenResultModelTest, LateAnswersOfAGoneModelDoNothing) {
    ScreenResultModel& m = make(true, OnlineTranslation::Paragraphs{{QStringLiteral("a"), QStringLiteral("b")}, {}}, 2);
    m.recognized(twoParagraphs);
    // Both answers are still pending here. `m` dangles from now on, so the test can look only at
    // the log.
    model.reset();
    time().advance(10);
    EXPECT_EQ(log.count("screen_online"), 0);
    EXPECT_EQ(log.count("screen_translated"), 0);
}

} // namespace
