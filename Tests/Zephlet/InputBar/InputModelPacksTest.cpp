#include "InputModelFixture.h"

namespace {

using Platform::PackAvailability;
using Platform::PackStatus;

const PackAvailability kMissing{PackStatus::supported, QStringLiteral("apertium-zho-eng")};

TEST_F(InputModelTest, OnlyTheLastPackCheckStoresItsResult) {
    InputModel& m = make();
    QStringList asked;
    m.languagePack = [&](QString source, QString target) -> Task<PackAvailability> {
        asked.append(source + QStringLiteral(">") + target);
        co_await sleepFor(0.3);
        co_return PackAvailability{source == QLatin1String("zh-Hans") ? PackStatus::installed : PackStatus::supported,
                                   {}};
    };
    int firstDone = 0, secondDone = 0;
    m.checkLanguagePack(QStringLiteral("zh-Hans"), QStringLiteral("en"), [&] { ++firstDone; });
    time().advance(0.1);
    m.checkLanguagePack(QStringLiteral("zh-Hans"), QStringLiteral("en"), [&] { ++secondDone; });
    time().advance(2);
    EXPECT_EQ(firstDone, 0);
    EXPECT_EQ(secondDone, 1);
    ASSERT_TRUE(m.pack());
    EXPECT_EQ(m.pack()->pair, QStringLiteral("zh-Hans→en"));
    EXPECT_EQ(m.localPackInstalled(), true);
    EXPECT_EQ(m.localBackPackInstalled(), false);
    // Both directions, one after the other, for each check.
    EXPECT_EQ(asked, (QStringList{"zh-Hans>en", "zh-Hans>en", "en>zh-Hans", "en>zh-Hans"}));

    // A pair of one language is not checked, and the stored check no
    // longer counts.
    asked.clear();
    prefs->setTypingSource(QStringLiteral("en-GB"));
    time().advance(2);
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(m.pairKey(), QStringLiteral("en-GB→en"));
    EXPECT_EQ(m.localPackInstalled(), std::nullopt);
}

// The engine's programs cost about 100 MiB: a launch starts none, the
// bar's arming does (once a minute at most), and again after the engine
// may have rested.
TEST_F(InputModelTest, AUsablePairWarmsItsEngineWhenTheBarIsArmed) {
    engine().setStatus(QStringLiteral("zh-Hans"), QStringLiteral("ja"), kMissing);
    InputModel& m = make();
    time().runPending();
    EXPECT_EQ(prepares(QStringLiteral("zh-Hans"), QStringLiteral("en")), 0) << "nothing at launch";
    m.warmLocal();
    time().runPending();
    EXPECT_EQ(prepares(QStringLiteral("zh-Hans"), QStringLiteral("en")), 1);
    m.reset();
    time().advance(30);
    m.warmLocal();
    time().runPending();
    EXPECT_EQ(prepares(QStringLiteral("zh-Hans"), QStringLiteral("en")), 1);
    time().advance(31);
    m.warmLocal();
    time().runPending();
    EXPECT_EQ(prepares(QStringLiteral("zh-Hans"), QStringLiteral("en")), 2);
    // A pair without its pack warms nothing.
    prefs->setForeignLanguage(QStringLiteral("ja"));
    time().runPending();
    m.warmLocal();
    time().runPending();
    EXPECT_EQ(prepares(QStringLiteral("zh-Hans"), QStringLiteral("ja")), 0);
}

TEST_F(InputModelTest, AMissingPackIsOfferedOnceADayAndAgainOnReturn) {
    engine().setStatus(QStringLiteral("zh-Hans"), QStringLiteral("en"), kMissing);
    useOnline();
    onlineAnswer = [](const QString&) { return Sentence::failed(OnlineFailure::busy); };
    InputModel& m = make();
    answerOnline(m);
    QSignalSpy offers(&m, &InputModel::downloadOffered);
    const QString today = InputModel::day(time().now());

    // Deferred to online; once online missed, the offer comes 1.5 s after
    // the on-device request.
    type(QStringLiteral("你好"));
    time().advance(0.4);
    EXPECT_EQ(log.count(QStringLiteral("local_deferred")), 1);
    EXPECT_EQ(m.localDeferredFor(), QStringLiteral("你好"));
    time().advance(1.45); // online asked at 0.8, missed at 1.8
    EXPECT_EQ(m.onlineMissed(), QStringLiteral("你好"));
    EXPECT_EQ(offers.count(), 0);
    time().advance(1.4);
    EXPECT_EQ(offers.count(), 0);
    time().advance(0.1);
    ASSERT_EQ(offers.count(), 1);
    EXPECT_EQ(offers.at(0).at(0).toString(), QStringLiteral("apertium-zho-eng"));
    EXPECT_TRUE(m.notice().contains(QStringLiteral("apertium-zho-eng")));
    EXPECT_EQ(prefs->downloadAskedDay(QStringLiteral("zh-Hans→en")), today);
    time().runPending();
    EXPECT_EQ(m.localFailedFor(), QStringLiteral("你好")); // the session could not translate

    // Another text the same day: no offer, no session, logged once.
    engine().clearCalls();
    type(QStringLiteral("谢谢"));
    time().advance(5);
    EXPECT_EQ(offers.count(), 1);
    EXPECT_TRUE(translated().isEmpty());
    EXPECT_EQ(m.downloadSkippedFor(), QStringLiteral("谢谢"));
    EXPECT_EQ(log.count(QStringLiteral("local_download_skipped")), 1);

    // Return on it offers again at once.
    m.commit();
    EXPECT_EQ(offers.count(), 2);
    EXPECT_TRUE(m.downloadSkippedFor().isEmpty());
    time().runPending();
    EXPECT_EQ(translated(), QStringList{QStringLiteral("谢谢")});
    EXPECT_TRUE(committed.isEmpty());
    EXPECT_EQ(m.pendingCommit(), std::nullopt); // the failed translation ended the wait
    EXPECT_EQ(log.count(QStringLiteral("commit_failed")), 1);
}

TEST_F(InputModelTest, TheOfferRecordsTheDayOfTheRequest) {
    engine().setStatus(QStringLiteral("zh-Hans"), QStringLiteral("en"), kMissing);
    useOnline();
    onlineAnswer = [](const QString&) { return Sentence::failed(OnlineFailure::busy); };
    const QDateTime lateEvening(QDate(2025, 3, 4), QTime(23, 59, 58), Qt::LocalTime);
    time().setNow(lateEvening);
    InputModel& m = make();
    answerOnline(m);
    QSignalSpy offers(&m, &InputModel::downloadOffered);
    type(QStringLiteral("你好"));
    time().advance(5);
    ASSERT_EQ(offers.count(), 1);
    EXPECT_EQ(prefs->downloadAskedDay(QStringLiteral("zh-Hans→en")), QStringLiteral("2025-03-04"));
}

TEST_F(InputModelTest, AnOnDeviceTranslationProvesThePack) {
    InputModel& m = make();
    // The check says the pack is missing, yet the engine translates.
    m.languagePack = [](QString, QString) -> Task<PackAvailability> { co_return kMissing; };
    m.reset();
    time().runPending();
    ASSERT_EQ(m.localPackInstalled(), false);
    type(QStringLiteral("你好"));
    time().advance(0.5);
    EXPECT_EQ(m.translation(), QStringLiteral("Hello"));
    EXPECT_EQ(m.localPackInstalled(), true);
}

TEST_F(InputModelTest, AnUnsupportedPairGoesOnlineOnly) {
    engine().setStatus(QStringLiteral("zh-Hans"), QStringLiteral("en"), PackAvailability{PackStatus::unsupported, {}});
    useOnline();
    InputModel& m = make();
    answerOnline(m);
    QSignalSpy offers(&m, &InputModel::downloadOffered);
    type(QStringLiteral("你好"));
    time().advance(3);
    EXPECT_TRUE(translated().isEmpty());
    EXPECT_EQ(m.translation(), QStringLiteral("online:你好"));
    EXPECT_TRUE(m.showingOnline());
    EXPECT_EQ(offers.count(), 0);

    // Without online translation the device is tried, and fails.
    prefs->setOnlineTranslation(false);
    type(QStringLiteral("谢谢"));
    time().advance(1);
    EXPECT_EQ(translated(), QStringList{QStringLiteral("谢谢")});
    EXPECT_EQ(m.localFailedFor(), QStringLiteral("谢谢"));
    EXPECT_EQ(log.last(QStringLiteral("translate_error")),
              (Log::Fields{{"error", "TranslationError.unsupportedLanguagePairing"}}));
    EXPECT_EQ(offers.count(), 0);
}

} // namespace
