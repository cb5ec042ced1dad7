// The online half of the input bar's model over a loopback relay.
#include "InputModelRelayFixture.h"
#include "Zephlet/Core/LaunchArguments.h"

namespace {

using Miss = InputModel::OnlineMiss;

TEST_F(InputModelRelayTest, OnlineTranslationTakesThePlaceOfTheDevicesAndGetsItsBackLine) {
    LaunchArguments::setForTesting(QStringList{QStringLiteral("--print-result")});
    replies.insert(QStringLiteral("你好"), QStringLiteral("Hi there"));
    backReplies.insert(QStringLiteral("Hi there"), QStringLiteral("你好啊"));
    InputModel& m = make();
    testing::internal::CaptureStdout();
    type(QStringLiteral("你"));
    time().advance(0.3);
    type(QStringLiteral("你好"));
    time().advance(0.5);
    EXPECT_EQ(m.translation(), QStringLiteral("Hello")); // the device's, a draft meanwhile
    EXPECT_TRUE(m.translationIsDraft());
    EXPECT_TRUE(sentences().isEmpty());
    time().advance(0.31);
    await([&] { return m.showingOnline(); });
    EXPECT_EQ(m.translation(), QStringLiteral("Hi there"));
    EXPECT_FALSE(m.translationIsDraft());
    EXPECT_EQ(m.translatedTone(), Tone::chat);
    await([&] { return !m.backTranslation().isEmpty(); });
    const std::string out = testing::internal::GetCapturedStdout();
    LaunchArguments::setForTesting(std::nullopt);

    // One request for the last text; the device's back line gave way.
    ASSERT_EQ(sentences().size(), 1);
    EXPECT_EQ(firstText(sentences()[0]), QStringLiteral("你好"));
    ASSERT_EQ(backs().size(), 1);
    EXPECT_EQ(firstText(backs()[0]), QStringLiteral("Hi there"));
    EXPECT_EQ(m.backTranslation(), QStringLiteral("你好啊"));
    EXPECT_FALSE(m.backLooksOff());
    EXPECT_EQ(QString::fromStdString(out), QStringLiteral("→ Hello\n↩ Hello\n⇒ Hi there\n↩ 你好啊\n"));

    // A later device result for the same text does not replace it.
    type(QStringLiteral("你好 "));
    time().advance(2);
    EXPECT_EQ(m.translation(), QStringLiteral("Hi there"));
    EXPECT_EQ(sentences().size(), 1);
}

TEST_F(InputModelRelayTest, SlowRequestTurnsTheWaitOnAndALateAnswerForAnOldTextChangesNothing) {
    InputModel& m = make();
    answerAfter = 3;
    type(QStringLiteral("你好"));
    time().advance(timingOnline());
    await([&] { return sentences().size() == 1; });
    time().advance(2.47); // sent at 0.8
    EXPECT_FALSE(m.waitingOnline());
    EXPECT_TRUE(m.onlineSlowFor().isEmpty());
    time().advance(0.04);
    EXPECT_TRUE(m.waitingOnline());
    EXPECT_EQ(m.onlineSlowFor(), QStringLiteral("你好"));

    // The user typed on: the answer for "你好" changes nothing, not even
    // the notice.
    answerAfter = 0;
    type(QStringLiteral("你好吗"));
    EXPECT_FALSE(m.waitingOnline());
    m.setNotice(QStringLiteral("kept"));
    time().advance(0.6); // the old answer comes, the new request waits
    await([&] { return log.count(QStringLiteral("online_translated")) == 1; });
    EXPECT_EQ(m.notice(), QStringLiteral("kept"));
    EXPECT_EQ(m.translation(), QStringLiteral("How are you"));
    EXPECT_FALSE(m.showingOnline());
    time().advance(0.3);
    await([&] { return m.showingOnline(); });
    EXPECT_EQ(m.translatedFor(), QStringLiteral("你好吗"));
    EXPECT_EQ(m.translation(), QStringLiteral("Hello there"));
    EXPECT_EQ(sentences().size(), 2);
}

TEST_F(InputModelRelayTest, FailureNoticeShowsOnceUntilOnlineTranslationWorksAgain) {
    const QString offlineNotice = OnlineTranslation::message(OnlineFailure::offline, OnlineTranslation::Place::inputBar);
    InputModel& m = make();
    offline = true;
    type(QStringLiteral("你好"));
    EXPECT_EQ(m.notice(), offlineNotice);
    EXPECT_EQ(m.onlineMissed(), QStringLiteral("你好"));
    EXPECT_EQ(m.onlineMissedWhy(), Miss::later);
    EXPECT_EQ(m.onlineMissedFailure(), OnlineFailure::offline);
    EXPECT_TRUE(m.onlineExpected().isEmpty());
    time().advance(1);
    EXPECT_EQ(m.translation(), QStringLiteral("Hello")); // the device stands in

    // The next sentence while offline: a miss, no notice.
    m.reset();
    type(QStringLiteral("谢谢"));
    EXPECT_TRUE(m.notice().isEmpty());
    EXPECT_EQ(m.onlineMissed(), QStringLiteral("谢谢"));

    // One success, and the notice can show again.
    offline = false;
    m.reset();
    typeAndAwaitOnline(QStringLiteral("你好吗"));
    EXPECT_TRUE(m.showingOnline());
    offline = true;
    m.reset();
    type(QStringLiteral("你好"));
    EXPECT_EQ(m.notice(), offlineNotice);
    EXPECT_EQ(sentences().size(), 1);

    // A relay failure is announced once too; a rest that follows it
    // blocks the next sentence without a word.
    offline = false;
    m.reset();
    relay->setHandler([](const LoopbackRelay::Request&) { return Answer::raw(503, QByteArray()); });
    const QString busy = OnlineTranslation::message(OnlineFailure::busy, OnlineTranslation::Place::inputBar);
    typeAndAwaitOnline(QStringLiteral("谢谢"));
    EXPECT_EQ(m.notice(), busy);
    EXPECT_EQ(m.onlineMissedFailure(), OnlineFailure::busy);
    EXPECT_EQ(m.translation(), QStringLiteral("Thanks"));
    m.reset();
    type(QStringLiteral("你好"));
    EXPECT_TRUE(m.notice().isEmpty());
    EXPECT_EQ(m.onlineMissed(), QStringLiteral("你好"));
    EXPECT_EQ(m.onlineMissedFailure(), OnlineFailure::busy); // the rest's
    EXPECT_EQ(sentences().size(), 2);

    // An unusable reply is never announced.
    remakeOnline();
    InputModel& fresh = make();
    relay->setHandler([](const LoopbackRelay::Request&) {
        return Answer::json(502, QJsonObject{{QStringLiteral("error"), QStringLiteral("bad_output")}});
    });
    typeAndAwaitOnline(QStringLiteral("你好"));
    EXPECT_TRUE(fresh.notice().isEmpty());
    EXPECT_EQ(fresh.onlineMissedFailure(), OnlineFailure::badOutput);
    EXPECT_EQ(fresh.translation(), QStringLiteral("Hello"));
}

TEST_F(InputModelRelayTest, SentenceLimitCountsCharactersNotCodeUnits) {
    // Each "👍🏽" is one character of four UTF-16 units.
    const QString thousand = QString(QStringLiteral("好")).repeated(500) + QStringLiteral("👍🏽").repeated(500);
    ASSERT_EQ(thousand.size(), 2500);
    const QString tooLong = thousand + QStringLiteral("好");
    const QString notice = OnlineTranslation::message(OnlineFailure::tooLong, OnlineTranslation::Place::inputBar);
    ASSERT_TRUE(notice.contains(QStringLiteral("1000")));

    InputModel& m = make();
    typeAndAwaitOnline(thousand);
    ASSERT_EQ(sentences().size(), 1);
    EXPECT_EQ(firstText(sentences()[0]), thousand);

    // Said on every attempt.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        m.reset();
        type(tooLong);
        EXPECT_EQ(m.notice(), notice);
        EXPECT_EQ(m.onlineMissed(), tooLong);
        EXPECT_EQ(m.onlineMissedWhy(), Miss::tooLong);
        time().advance(2);
    }
    EXPECT_EQ(sentences().size(), 1);
}

TEST_F(InputModelRelayTest, DailyAndMonthlyAllowancesStopSendingPastTheLimit) {
    struct Case {
        const char* name;
        std::optional<OnlineQuota> figures; // the relay's, else the default allowance applies
        qint64 used;
        QString text;
        std::optional<OnlineFailure> failure;
    };
    const qint64 daily = OnlineUsage::kDefaultDaily;
    const Case cases[] = {
        {"default allowance reached exactly", std::nullopt, daily - 2, QStringLiteral("你好"), std::nullopt},
        {"default allowance passed", std::nullopt, daily - 2, QStringLiteral("你好吗"), OnlineFailure::dailyLimit},
        {"relay's limit reached exactly", OnlineQuota{97, 100, false, std::nullopt}, 0, QStringLiteral("你好吗"),
         std::nullopt},
        {"relay's limit passed", OnlineQuota{98, 100, false, std::nullopt}, 0, QStringLiteral("你好吗"),
         OnlineFailure::dailyLimit},
        {"reduced allowance passed", OnlineQuota{98, 100, true, 0}, 0, QStringLiteral("你好吗"),
         OnlineFailure::monthLimit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        relay->setHandler([this](const LoopbackRelay::Request& request) { return answer(request); });
        remakeOnline();
        online->usage().spend(c.figures ? 0 : c.used, false, c.figures);
        const qsizetype before = sentences().size();
        InputModel& m = make();
        m.chooseTone(Tone::business, false);
        typeAndAwaitOnline(c.text);
        time().advance(1);
        EXPECT_EQ(sentences().size() - before, c.failure ? 0 : 1);
        if (!c.failure) {
            EXPECT_TRUE(m.showingOnline());
            EXPECT_TRUE(m.onlineMissed().isEmpty());
            continue;
        }
        EXPECT_EQ(m.notice(), OnlineTranslation::message(*c.failure, OnlineTranslation::Place::inputBar));
        EXPECT_EQ(m.onlineMissedWhy(), *c.failure == OnlineFailure::dailyLimit ? Miss::tomorrow : Miss::monthLimit);
        EXPECT_EQ(m.toneOff(), ToneOff::quota);
        EXPECT_EQ(m.translation(), QStringLiteral("How are you"));
    }
}

TEST_F(InputModelRelayTest, WithOnlineOffNothingGoesOutAndNoMissIsRecorded) {
    for (std::optional<bool> setting : {std::optional<bool>(false), std::optional<bool>()}) {
        prefs->setOnlineTranslation(setting);
        offline = true; // would be a miss if online translation were on
        InputModel& m = make();
        type(QStringLiteral("你好"));
        time().advance(2);
        EXPECT_TRUE(m.onlineMissed().isEmpty());
        EXPECT_TRUE(m.notice().isEmpty());
        EXPECT_EQ(m.translation(), QStringLiteral("Hello"));
        EXPECT_EQ(m.backTranslation(), QStringLiteral("Hello")); // the device's back line
    }
    EXPECT_TRUE(relay->requests().isEmpty());
}

TEST_F(InputModelTest, ATooLongNoticeEndsWithItsText) {
    // A long text is emptied and a short one typed: whatever the online
    // translation of the short one does, the bar no longer says the
    // sentence is too long.
    struct Case {
        const char* name;
        bool offline;
        std::optional<OnlineFailure> answer; // none: translated
    };
    const Case cases[] = {
        {"online answers", false, std::nullopt},
        {"online answers with nothing usable", false, OnlineFailure::badOutput},
        {"online fails", false, OnlineFailure::busy},
        {"offline", true, std::nullopt},
    };
    const QString tooLong = OnlineTranslation::message(OnlineFailure::tooLong, OnlineTranslation::Place::inputBar);
    useOnline();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InputModel& m = make();
        answerOnline(m);
        online->isOffline = [c] { return c.offline; };
        onlineAnswer = [c](const QString& text) {
            return c.answer ? Sentence::failed(*c.answer)
                            : Sentence::translated(QStringLiteral("online:") + text, GlossaryOutcome::none());
        };
        type(QString(QStringLiteral("好")).repeated(1001));
        time().advance(2);
        ASSERT_EQ(m.notice(), tooLong);
        type(QStringLiteral("好好")); // a longer text no longer, still one notice
        EXPECT_NE(m.notice(), tooLong);
        type(QString(QStringLiteral("好")).repeated(1002));
        EXPECT_EQ(m.notice(), tooLong);
        type(QString());
        type(QStringLiteral("你好"));
        time().advance(3);
        EXPECT_NE(m.notice(), tooLong);
        EXPECT_FALSE(m.statusLine().contains(tooLong));
    }
    online->isOffline = {};
}

TEST_F(InputModelTest, AnAnswerForTheOldPairIsNeitherShownNorCommitted) {
    // Each answer names the language it was asked in.
    useOnline();
    InputModel& m = make();
    m.translateOnline = [this](QString text, QString, QString to, Tone, UserGlossary) -> Task<Sentence> {
        onlineAsked.append(to + QLatin1Char(':') + text);
        co_await sleepFor(1);
        co_return Sentence::translated(to + QLatin1Char(':') + text, GlossaryOutcome::none());
    };

    // The pair changes while Return waits for the online answer: the
    // commit ends; the next Return asks in the new language and commits it.
    type(QStringLiteral("你好"));
    time().advance(0.5);
    m.commit();
    time().advance(0.1);
    prefs->setForeignLanguage(QStringLiteral("ja"));
    EXPECT_EQ(m.pendingCommit(), std::nullopt);
    EXPECT_EQ(log.count(QStringLiteral("commit_withdrawn")), 1);
    EXPECT_FALSE(m.waitingOnline());
    time().advance(2);
    EXPECT_TRUE(committed.isEmpty());
    EXPECT_NE(m.translation(), QStringLiteral("en:你好"));
    m.commit();
    time().advance(2);
    EXPECT_EQ(committed, QStringList{QStringLiteral("ja:你好")});

    // The same sentence asked again in the new language before the old
    // answer comes: only the new answer shows.
    prefs->setForeignLanguage(QStringLiteral("en"));
    m.reset();
    onlineAsked.clear();
    type(QStringLiteral("你好"));
    time().advance(0.85); // asked in English at 0.8
    prefs->setForeignLanguage(QStringLiteral("ja"));
    type(QStringLiteral("你好吗"));
    type(QStringLiteral("你好"));
    time().advance(1); // the English answer came at 1.8
    EXPECT_NE(m.translation(), QStringLiteral("en:你好"));
    EXPECT_FALSE(m.showingOnline());
    time().advance(1.5);
    EXPECT_EQ(onlineAsked, (QStringList{QStringLiteral("en:你好"), QStringLiteral("ja:你好")}));
    EXPECT_EQ(m.translation(), QStringLiteral("ja:你好"));
}

} // namespace

namespace {
// A field whose kind could not be read may be a password field: nothing
// typed there goes online before the commit; the device translates
// meanwhile, and a commit the device cannot serve yet may go online.
TEST_F(InputModelRelayTest, HeldFieldSendsNothingOnlineBeforeTheCommit) {
    InputModel& m = make();
    m.setOnlineHeld(true);
    type(QStringLiteral("你好"));
    time().advance(3);
    EXPECT_TRUE(sentences().isEmpty());
    EXPECT_EQ(m.translation(), QStringLiteral("Hello"));

    type(QStringLiteral("你好吗"));
    m.commit();
    await([&] { return sentences().size() == 1; });
    EXPECT_EQ(firstText(sentences()[0]), QStringLiteral("你好吗"));

    m.setOnlineHeld(false);
    type(QStringLiteral("谢谢"));
    time().advance(timingOnline());
    await([&] { return sentences().size() == 2; });
}
} // namespace
