#include "Zephlet/Online/UsagePanel.h"

#include <QLocale>

#include <limits>

#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/Online/UsageHistoryModel.h"
#include "Zephlet/Online/UsageSnapshot.h"
#include "Zephlet/Online/UsageWindow.h"

namespace {

QList<UsageDay> days(const QStringList& names, const QList<qint64>& used) {
    QList<UsageDay> out;
    for (qsizetype i = 0; i < names.size(); ++i)
        out.append(UsageDay{names.at(i), used.at(i)});
    return out;
}

UsageReply reply(qint64 todayUsed, qint64 limit, QList<UsageDay> history, std::optional<UsageReply::Month> month = {},
                 std::optional<bool> reduced = {}) {
    UsageReply r;
    r.day = {todayUsed, limit};
    r.month = month;
    r.reduced = reduced;
    r.history = std::move(history);
    return r;
}

TEST(UsageSnapshot, MadeFromAReplyWithHistory) {
    EXPECT_EQ(UsageSnapshot::make(std::nullopt), std::nullopt);
    UsageReply noHistory = reply(10, 100, {});
    noHistory.history.reset();
    EXPECT_EQ(UsageSnapshot::make(noHistory), std::nullopt);
    EXPECT_EQ(UsageSnapshot::make(reply(10, 100, {})), std::nullopt);

    const auto s = UsageSnapshot::make(
        reply(750, 10000, days({"2025-03-08", "2025-03-09"}, {300, 500}), UsageReply::Month{900, 5000, 4100}, true));
    ASSERT_TRUE(s);
    // Today's bar shows the live count.
    EXPECT_EQ(s->history, days({"2025-03-08", "2025-03-09"}, {300, 750}));
    EXPECT_EQ(s->today, 750);
    EXPECT_EQ(s->dailyLimit, 10000);
    EXPECT_EQ(s->chartLimit, 10000);
    EXPECT_EQ(s->month, (UsageReply::Month{900, 5000, 4100}));
    EXPECT_TRUE(s->reduced);
    // Only the Boolean true means reduced.
    EXPECT_FALSE(UsageSnapshot::make(reply(1, 2, days({"2025-03-09"}, {0}), {}, false))->reduced);
    EXPECT_FALSE(UsageSnapshot::make(reply(1, 2, days({"2025-03-09"}, {0})))->reduced);
}

TEST(UsageSnapshot, ReducedDays) {
    const auto history = days({"2025-02-28", "2025-03-07", "2025-03-08", "2025-03-09"}, {9000, 500, 300, 200});
    struct Case {
        const char* what;
        std::optional<UsageReply::Month> month;
        std::optional<bool> reduced;
        QSet<QString> expected;
    };
    const QList<Case> cases = {
        // The month's use before the first day shown already reached the
        // limit: every day of this month is over it (February's is not).
        {"all over", UsageReply::Month{5000, 4000, 0}, true, {"2025-03-07", "2025-03-08", "2025-03-09"}},
        // Totals before each day 2,000, 2,500, 2,800: none reaches 4,000,
        // so the relay's word puts today alone over.
        {"none reach", UsageReply::Month{3000, 4000, 1000}, true, {"2025-03-09"}},
        // 3,600 + 500 reaches 4,000 before the third day.
        {"crossing", UsageReply::Month{4600, 4000, 0}, true, {"2025-03-08", "2025-03-09"}},
        // The history holds more than the month's figure: start at zero.
        {"short month", UsageReply::Month{100, 4000, 3900}, true, {"2025-03-09"}},
        {"not reduced", UsageReply::Month{5000, 4000, 0}, false, {}},
        {"no month", std::nullopt, true, {}},
    };
    for (const Case& c : cases) {
        const auto s = UsageSnapshot::make(reply(200, 1000, history, c.month, c.reduced));
        EXPECT_EQ(s->reducedDays(), c.expected) << c.what;
    }
}

TEST(UsageSnapshot, LimitLineFromHalfTheLimit) {
    auto snapshot = [](qint64 largest) {
        return *UsageSnapshot::make(reply(10, 10000, days({"2025-03-08", "2025-03-09"}, {largest, 10})));
    };
    EXPECT_FALSE(snapshot(4999).showsLimitLine());
    // Automatic: a round value just above the tallest bar.
    EXPECT_EQ(UsagePanel::axisTop(snapshot(4999)), 6000);
    EXPECT_TRUE(snapshot(5000).showsLimitLine());
    EXPECT_EQ(UsagePanel::axisTop(snapshot(5000)), 10000);  // the scale reaches the line
    EXPECT_EQ(UsagePanel::axisTop(snapshot(25000)), 25000); // and a bar above it
    // Today's live count counts as a bar.
    EXPECT_TRUE(UsageSnapshot::make(reply(6000, 10000, days({"2025-03-09"}, {0})))->showsLimitLine());
    UsageSnapshot none = snapshot(9000);
    none.chartLimit.reset();
    EXPECT_FALSE(none.showsLimitLine());
}

// Figures that add up past the 64-bit range saturate: no wrap turns a
// month over its allowance into one under it, and the chart's scale stays
// finite.
TEST(UsageSnapshot, HugeFiguresSaturateInsteadOfWrapping) {
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    QList<UsageDay> history;
    QSet<QString> fromTheFourth;
    for (int d = 1; d <= 28; ++d) {
        history.append(UsageDay{QString::asprintf("2025-02-%02d", d), kMax / 4});
        if (d >= 4) fromTheFourth.insert(history.last().day);
    }
    // The days' sum saturates at the maximum, so the month's use before
    // them counts as none; the running total passes half the range before
    // the fourth day and stays there.
    const auto s = UsageSnapshot::make(reply(kMax / 4, kMax, history, UsageReply::Month{kMax, kMax / 2, 0}, true));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->reducedDays(), fromTheFourth);

    UsageSnapshot tall = *s;
    tall.history.last().used = kMax;
    EXPECT_TRUE(tall.showsLimitLine());
    EXPECT_EQ(UsagePanel::axisTop(tall), kMax);
    tall.chartLimit.reset();
    EXPECT_EQ(UsagePanel::axisTop(tall), kMax); // a round top would pass the range
    const QList<qint64> values = UsagePanel::axisValues(kMax);
    ASSERT_FALSE(values.isEmpty());
    EXPECT_LE(values.size(), 4);
    EXPECT_EQ(values.last(), kMax);
}

TEST(UsagePanel, AxisValuesAreAboutThreeRoundOnes) {
    EXPECT_EQ(UsagePanel::axisValues(0), QList<qint64>{});
    EXPECT_EQ(UsagePanel::axisValues(10000), (QList<qint64>{0, 5000, 10000}));
    EXPECT_EQ(UsagePanel::axisValues(5000), (QList<qint64>{0, 2000, 4000}));
    EXPECT_EQ(UsagePanel::axisValues(300000), (QList<qint64>{0, 100000, 200000, 300000}));
    EXPECT_EQ(UsagePanel::axisValues(3), (QList<qint64>{0, 1, 2, 3}));
    // No use at all: no axis marks.
    const auto idle = UsageSnapshot::make(reply(0, 10000, days({"2025-03-08", "2025-03-09"}, {0, 0})));
    EXPECT_FALSE(idle->hasUse());
    EXPECT_EQ(UsagePanel::axisValues(UsagePanel::axisTop(*idle)), QList<qint64>{});
}

TEST(UsagePanel, TicksAndAnchors) {
    const QList<int> ticks = UsagePanel::tickDays(30);
    EXPECT_EQ(ticks, (QList<int>{1, 8, 15, 22, 29}));
    EXPECT_EQ(UsagePanel::labelAnchor(29, ticks), UsagePanel::Anchor::topTrailing);
    EXPECT_EQ(UsagePanel::labelAnchor(1, ticks), UsagePanel::Anchor::topLeading);
    EXPECT_EQ(UsagePanel::labelAnchor(15, ticks), UsagePanel::Anchor::topCenter);
    EXPECT_EQ(UsagePanel::tickDays(1), QList<int>{0});
    EXPECT_EQ(UsagePanel::labelAnchor(0, UsagePanel::tickDays(1)), UsagePanel::Anchor::topTrailing);
    EXPECT_EQ(UsagePanel::tickDays(8), (QList<int>{0, 7}));
    EXPECT_EQ(UsagePanel::tickDays(0), QList<int>{});
}

class UsageTextsTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        m_saved = UILanguage::interfaceCode();
    }
    void TearDown() override {
        UILanguage::setInterfaceCode(m_saved);
        L10n::reset();
        SimTest::TearDown();
    }
    void use(const char* code) {
        UILanguage::setInterfaceCode(QString::fromLatin1(code));
        L10n::reset();
    }

private:
    QString m_saved;
};

TEST_F(UsageTextsTest, DayLabels) {
    use("zh-Hans");
    const QList<UsageDay> history = days({"2025-03-05", "2025-13-01", "March 6", "2025-03-09"}, {1, 2, 3, 4});
    const QLocale zh(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    EXPECT_EQ(UsagePanel::dayLabel(history, 3, zh), QStringLiteral("今天"));
    EXPECT_EQ(UsagePanel::dayLabel(history, 0, zh), QStringLiteral("3月5日"));
    EXPECT_EQ(UsagePanel::dayLabel(history, 1, zh), QStringLiteral("2025-13-01")); // no such month: as it is
    EXPECT_EQ(UsagePanel::dayLabel(history, 2, zh), QStringLiteral("March 6"));
    use("en");
    EXPECT_EQ(UsagePanel::dayLabel(history, 0, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Mar 5"));
    EXPECT_EQ(UsagePanel::dayLabel(history, 3, QLocale(QLocale::English, QLocale::UnitedStates)),
              QStringLiteral("Today"));
    EXPECT_EQ(UsagePanel::dayParser(QStringLiteral("2024-02-29")), QDate(2024, 2, 29));
    EXPECT_EQ(UsagePanel::dayParser(QStringLiteral("2025-02-29")), std::nullopt);
    EXPECT_EQ(UsagePanel::dayParser(QStringLiteral("2025-3-1")), std::nullopt);
}

TEST_F(UsageTextsTest, CompactNumbersAndAmounts) {
    use("zh-Hans");
    const QLocale zh(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::China);
    EXPECT_EQ(UsagePanel::compact(12000, zh), QStringLiteral("1.2万"));
    EXPECT_EQ(UsagePanel::amount(12000, zh), QStringLiteral("1.2万字"));
    EXPECT_EQ(UsagePanel::amount(0, zh), QStringLiteral("0字"));
    use("en");
    const QLocale en(QLocale::English, QLocale::UnitedStates);
    EXPECT_EQ(UsagePanel::compact(12000, en), QStringLiteral("12K"));
    EXPECT_EQ(UsagePanel::compact(0, en), QStringLiteral("0"));
    EXPECT_TRUE(UsagePanel::amount(12000, en).endsWith(QStringLiteral(" chars")));
}

// A relay stand-in whose answers arrive when the test lets virtual time run.
class UsageModelTest : public SimTest {
protected:
    UsageHistoryModel::Fetch slowFetch(double seconds = 1) {
        return [this, seconds]() -> Task<std::optional<UsageReply>> {
            const int call = ++fetches;
            co_await sleepFor(seconds);
            if (failing) co_return std::nullopt;
            co_return reply(call, 1000, days({"2025-03-09"}, {call}));
        };
    }
    int fetches = 0;
    bool failing = false;
    bool allowed = true;
};

TEST_F(UsageModelTest, RefreshesDuringAFetchCostOneMoreFetch) {
    UsageHistoryModel model(std::nullopt, slowFetch(), [this] { return allowed; });
    detach(model.refresh());
    EXPECT_TRUE(model.fetching());
    for (int i = 0; i < 3; ++i)
        detach(model.refresh());
    EXPECT_EQ(fetches, 1);
    time().advance(1);
    EXPECT_EQ(fetches, 2); // the one further fetch, at once
    EXPECT_EQ(model.reply()->day.used, 1);
    time().advance(1);
    EXPECT_EQ(fetches, 2);
    EXPECT_FALSE(model.fetching());
    EXPECT_EQ(model.reply()->day.used, 2);
}

// Once the user has opted out, figures the relay sends afterwards are
// neither stored nor shown, and no further fetch goes out.
TEST_F(UsageModelTest, NotAllowedClearsAndARunningFetchNoLongerLands) {
    UsageHistoryModel model(reply(7, 100, days({"2025-03-09"}, {7})), slowFetch(), [this] { return allowed; });
    int changes = 0;
    QObject::connect(&model, &UsageHistoryModel::replyChanged, [&] { ++changes; });
    detach(model.refresh());
    detach(model.refresh()); // asks for one more fetch after this one
    allowed = false;
    detach(model.refresh());
    EXPECT_EQ(model.reply(), std::nullopt);
    time().advance(1);
    EXPECT_EQ(model.reply(), std::nullopt);
    time().advance(1);
    EXPECT_EQ(fetches, 1);
    EXPECT_FALSE(model.fetching());
    EXPECT_EQ(changes, 1); // cleared once, never filled again

    // Opted in again, a refresh fetches and shows anew.
    allowed = true;
    detach(model.refresh());
    time().advance(1);
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(model.reply()->day.used, 2);
}

TEST_F(UsageModelTest, FailedFetchKeepsTheLastFigures) {
    UsageHistoryModel model(std::nullopt, slowFetch(), [this] { return allowed; });
    detach(model.refresh());
    time().advance(1);
    failing = true;
    detach(model.refresh());
    time().advance(1);
    EXPECT_EQ(fetches, 2);
    EXPECT_EQ(model.reply()->day.used, 1);
    // Without a fetch function nothing changes.
    UsageHistoryModel unconfigured(reply(3, 10, {}), {}, [] { return true; });
    detach(unconfigured.refresh());
    EXPECT_EQ(unconfigured.reply()->day.used, 3);
    EXPECT_FALSE(unconfigured.fetching());
}

TEST_F(UsageModelTest, ReplacingTheSourceDuringAFetchIsSafe) {
    struct Client {
        qint64 used;
        Task<std::optional<UsageReply>> fetch() const {
            co_await sleepFor(1);
            co_return reply(used, 1000, days({"2025-03-09"}, {used}));
        }
    };
    UsageHistoryModel model(
        std::nullopt, [client = Client{5}] { return client.fetch(); }, [] { return true; });
    detach(model.refresh());
    detach(model.refresh()); // one more, with whatever source is current then
    model.setSource([client = Client{9}] { return client.fetch(); }, [] { return true; });
    time().advance(1);
    EXPECT_EQ(model.reply()->day.used, 5);
    time().advance(1);
    EXPECT_EQ(model.reply()->day.used, 9);
}

TEST_F(UsageModelTest, WindowFollowsTheModel) {
    UsageHistoryModel model(std::nullopt, slowFetch(), [this] { return allowed; });
    UsageWindow window(model);
    EXPECT_EQ(window.panel(), nullptr);
    window.show(); // opening refreshes
    EXPECT_EQ(fetches, 1);
    time().advance(1);
    auto* panel = window.panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->snapshot().today, 1);
    allowed = false;
    detach(model.refresh());
    EXPECT_EQ(window.panel(), nullptr);
}

} // namespace
