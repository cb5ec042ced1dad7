#include "Zephlet/Online/OnlineUsage.h"

#include <QLocale>

#include <gtest/gtest.h>

#include "Support/SimTest.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Online/NetworkStatus.h"
#include "Zephlet/Online/OnlineLimits.h"

namespace {

class OnlineUsageTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // Noon local time, whatever the machine's zone.
        time().setNow(QDateTime(QDate(2025, 1, 15), QTime(12, 0), Qt::LocalTime).toUTC());
    }
    Defaults defaults;
};

TEST_F(OnlineUsageTest, DefaultAllowanceAndTheWatchShare) {
    OnlineUsage usage(defaults);
    EXPECT_EQ(usage.usedToday(), 0);
    EXPECT_TRUE(usage.canSpend(300'000, false));
    EXPECT_FALSE(usage.canSpend(300'001, false));
    EXPECT_TRUE(usage.canSpend(200'000, true));
    EXPECT_FALSE(usage.canSpend(200'001, true));
    EXPECT_FALSE(usage.todayLeft());
    EXPECT_FALSE(usage.monthLeft());

    usage.spend(100'000, true, std::nullopt);
    EXPECT_EQ(usage.usedToday(), 100'000);
    EXPECT_EQ(usage.watchToday(), 100'000);
    EXPECT_TRUE(usage.canSpend(100'000, true));
    EXPECT_FALSE(usage.canSpend(100'001, true));
    EXPECT_TRUE(usage.canSpend(200'000, false));

    // The counts persist for the day.
    EXPECT_EQ(defaults.string("onlineUsageDay"), OnlineUsage::localDay(time().now()));
    EXPECT_EQ(defaults.integer("onlineUsageChars"), 100'000);
    EXPECT_EQ(defaults.integer("onlineUsageWatchChars"), 100'000);
    OnlineUsage again(defaults);
    EXPECT_EQ(again.usedToday(), 100'000);
    EXPECT_EQ(again.watchToday(), 100'000);
}

TEST_F(OnlineUsageTest, RelayFiguresReplaceTheLocalCount) {
    OnlineUsage usage(defaults);
    int changes = 0;
    QObject::connect(&usage, &OnlineUsage::usedTodayChanged, [&](qint64) { ++changes; });

    usage.spend(10, false, OnlineQuota{5'000, 20'000, false, 123});
    EXPECT_EQ(usage.usedToday(), 5'000);
    ASSERT_TRUE(usage.current());
    EXPECT_EQ(usage.current()->limit, 20'000);
    EXPECT_EQ(usage.todayLeft(), 15'000);
    EXPECT_EQ(usage.monthLeft(), 123);
    EXPECT_TRUE(usage.canSpend(15'000, false));
    EXPECT_FALSE(usage.canSpend(15'001, false));

    // A quota with no limit: the local sum stands, the record stays.
    const auto before = usage.server();
    usage.spend(7, false, OnlineQuota{1, 0, true, 0});
    EXPECT_EQ(usage.usedToday(), 5'007);
    EXPECT_EQ(usage.server(), before);
    // A negative count is not taken over, but the limit is.
    usage.spend(3, false, OnlineQuota{-1, 30'000, false, std::nullopt});
    EXPECT_EQ(usage.usedToday(), 5'010);
    EXPECT_EQ(usage.current()->limit, 30'000);
    EXPECT_EQ(changes, 3);

    // A record taken under another allowance does not count.
    qint64 tier = 300'000;
    OnlineUsage tiered(defaults, {}, [&] { return tier; });
    tiered.spend(1, false, OnlineQuota{1, 50, false, std::nullopt});
    EXPECT_TRUE(tiered.current());
    tier = 400'000;
    EXPECT_FALSE(tiered.current());
    EXPECT_TRUE(tiered.canSpend(399'000, false));
}

TEST_F(OnlineUsageTest, MonthUsedUp) {
    OnlineUsage usage(defaults);
    usage.spend(100, false, OnlineQuota{100, 10'000, true, 50});
    usage.monthUsedUp();
    EXPECT_EQ(usage.todayLeft(), 0);
    EXPECT_EQ(usage.monthLeft(), 0);
    ASSERT_TRUE(usage.current());
    EXPECT_TRUE(usage.current()->usedUp);
    EXPECT_TRUE(usage.current()->reduced);
    EXPECT_EQ(usage.current()->limit, 10'000);
    // Nothing could succeed now: nothing more is sent today.
    EXPECT_TRUE(usage.usedUpToday());
    EXPECT_FALSE(usage.canSpend(1, false));
    EXPECT_FALSE(usage.canSpend(1, true));

    // Without a record the daily allowance stands in.
    Defaults other;
    OnlineUsage fresh(other);
    fresh.monthUsedUp();
    EXPECT_EQ(fresh.current()->limit, 300'000);
    EXPECT_FALSE(fresh.current()->reduced);
    EXPECT_EQ(fresh.todayLeft(), 0);
}

// The relay counts days in UTC, the meter in local time: a used-up month
// stops sending until the first of the two days ends.
TEST_F(OnlineUsageTest, UsedUpMonthStopsSendingUntilTheDayEnds) {
    OnlineUsage usage(defaults);
    usage.spend(100, false, OnlineQuota{100, 10'000, true, 50});
    usage.monthUsedUp();
    const QDateTime now = time().now();
    const QDateTime localMidnight(now.toLocalTime().date().addDays(1), QTime(0, 0), Qt::LocalTime);
    const QDateTime utcMidnight(now.toUTC().date().addDays(1), QTime(0, 0), Qt::UTC);
    const qint64 untilDayEnds = std::min(now.secsTo(localMidnight), now.secsTo(utcMidnight));
    time().advance(double(untilDayEnds) - 1);
    EXPECT_FALSE(usage.canSpend(1, false));
    time().advance(1);
    EXPECT_FALSE(usage.usedUpToday());
    EXPECT_TRUE(usage.canSpend(1, false));

    // New figures from the relay lift the stop at once.
    usage.monthUsedUp();
    EXPECT_FALSE(usage.canSpend(1, false));
    usage.spend(1, false, OnlineQuota{101, 10'000, true, 0});
    EXPECT_TRUE(usage.canSpend(1, false));
}

TEST_F(OnlineUsageTest, DayRollsOverAtLocalMidnight) {
    OnlineUsage usage(defaults);
    usage.spend(1'000, true, OnlineQuota{1'000, 2'000, false, 10});
    const QDateTime midnight(QDate(2025, 1, 16), QTime(0, 0), Qt::LocalTime);
    time().advance(time().now().secsTo(midnight) - 1);
    usage.refresh();
    EXPECT_EQ(usage.usedToday(), 1'000);
    EXPECT_TRUE(usage.current());

    time().advance(1);
    EXPECT_EQ(OnlineUsage::localDay(time().now()), "2025-01-16");
    usage.refresh();
    EXPECT_EQ(usage.usedToday(), 0);
    EXPECT_EQ(usage.watchToday(), 0);
    EXPECT_FALSE(usage.current()) << "yesterday's record is ignored";
    EXPECT_TRUE(usage.canSpend(300'000, false));
    // Yesterday's figures are still stored until the first spend of the day.
    EXPECT_EQ(defaults.integer("onlineUsageChars"), 1'000);
    usage.spend(5, false, std::nullopt);
    EXPECT_EQ(defaults.integer("onlineUsageChars"), 5);
    EXPECT_EQ(defaults.integer("onlineUsageWatchChars"), 0);
    EXPECT_EQ(defaults.string("onlineUsageDay"), "2025-01-16");
}

TEST_F(OnlineUsageTest, MonthIsUTC) {
    EXPECT_EQ(OnlineUsage::utcMonth(QDateTime(QDate(2025, 1, 31), QTime(23, 59), Qt::UTC)), "2025-01");
    EXPECT_EQ(OnlineUsage::utcMonth(QDateTime(QDate(2025, 2, 1), QTime(0, 0), Qt::UTC)), "2025-02");
    // The month-left figure belongs to the month it was taken in.
    time().setNow(QDateTime(QDate(2025, 1, 31), QTime(12, 0), Qt::UTC));
    OnlineUsage usage(defaults, [this] { return time().now(); });
    usage.spend(1, false, OnlineQuota{1, 10, false, 99});
    EXPECT_EQ(usage.monthLeft(), 99);
}

TEST(OnlineLimits, LengthExtra) {
    auto extra = [](QStringList texts) {
        OnlineRequest r;
        r.texts = std::move(texts);
        return OnlineLimits::lengthExtra(r);
    };
    EXPECT_EQ(extra({}), 0);
    EXPECT_EQ(extra({QString(119, 'a')}), 0);
    EXPECT_EQ(extra({QString(120, 'a')}), 1);
    EXPECT_EQ(extra({QString(240, 'a')}), 2);
    EXPECT_EQ(extra({QString(60, QChar(0x4E2D))}), 2);
    EXPECT_EQ(extra({QString(30, QChar(0x3042))}), 1);         // kana
    EXPECT_EQ(extra({QString(60, 'a'), QString(60, 'b')}), 1); // all texts together
    EXPECT_EQ(extra({QString(30, QChar(0xAC00))}), 1);         // Hangul syllables
    // A character is one grapheme cluster: e + combining accent weighs 1.
    EXPECT_EQ(extra({QString(120, 'e').replace("e", QStringLiteral("e\u0301"))}), 1);
    // A supplementary-plane Han character counts as CJK.
    QString rare;
    for (int i = 0; i < 30; ++i)
        rare += QString::fromUcs4(U"\U00020000");
    EXPECT_EQ(extra({rare}), 1);
}

TEST(OnlineLimits, CharCountNotation) {
    const QString zh = OnlineLimits::charCount(12'000, QStringLiteral("zh-Hans"));
    EXPECT_TRUE(zh.contains(QChar(0x4E07))) << zh.toStdString(); // 万
    EXPECT_TRUE(OnlineLimits::charCount(12'000, QStringLiteral("ja")).contains(QChar(0x4E07)));
    EXPECT_EQ(OnlineLimits::charCount(12'000, QStringLiteral("en")), QLocale::system().toString(12'000));
}

TEST_F(OnlineUsageTest, NetworkFlagFollowsThePath) {
    Platform::Sim::SimNetworkPath path;
    NetworkStatus status(path);
    EXPECT_TRUE(path.started());
    EXPECT_FALSE(status.offline()) << "online until the monitor reports";
    path.setSatisfied(false);
    status.settle();
    EXPECT_TRUE(status.offline());
    path.setSatisfied(true);
    status.settle();
    EXPECT_FALSE(status.offline());

    // A path that already knows its state reports it at start.
    Platform::Sim::SimNetworkPath down;
    down.setSatisfied(false);
    NetworkStatus late(down);
    late.settle();
    EXPECT_TRUE(late.offline());
}

} // namespace
