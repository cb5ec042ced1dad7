#include "Zephlet/Stats/Analytics.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTest>

#include "Foundation/SerialQueue.h"
#include "Support/CapturedLog.h"
#include "Support/SimTest.h"
#include "Support/StatsSink.h"
#include "Support/TempDir.h"
#include "Zephlet/Core/Defaults.h"

namespace {

using Fields = QMap<QString, QString>;

QDateTime local(int y, int m, int d, int h = 12, int min = 0) {
    return QDateTime(QDate(y, m, d), QTime(h, min), Qt::LocalTime);
}

QJsonValue json(const char* text) { return QJsonDocument::fromJson(text).object(); }

Task<void> markDone(Task<void> task, bool* done) {
    co_await std::move(task);
    *done = true;
}

class AnalyticsTest : public SimTest {
protected:
    struct Sent {
        QNetworkRequest request;
        QByteArray body;
    };

    void SetUp() override {
        SimTest::SetUp();
        time().setNow(local(2025, 3, 10));
        store.setBool("analyticsEnabled", true);
    }

    std::unique_ptr<Analytics> make(bool active = true, bool uploadsToday = false,
                                    std::optional<QUrl> endpoint = QUrl("https://relay.example.com/v1/stats")) {
        return std::make_unique<Analytics>(store, std::move(endpoint), active, uploadsToday, "website", "1.2.3", 15,
                                           fakeSend());
    }

    // Records each request and answers from `replies` (200 when empty).
    Analytics::Send fakeSend() {
        return [this](QNetworkRequest request, QByteArray body) -> Task<Analytics::SendResult> {
            sent.append({request, body});
            if (onSend) onSend();
            Analytics::SendResult result = Analytics::Reply{200};
            if (!replies.isEmpty()) result = replies.takeFirst();
            co_return result;
        };
    }

    // Waits until the counts queued so far are stored.
    static void settle() {
        Analytics::queue().sync([] {});
    }

    void run(Task<void> task) {
        bool done = false;
        markDone(std::move(task), &done);
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    }

    Analytics::Days days(Analytics& a) {
        Analytics::Days out;
        Analytics::queue().sync([&] { out = a.load(); });
        return out;
    }

    void storeDays(Analytics& a, const Analytics::Days& d) {
        Analytics::queue().sync([&] { a.save(d); });
    }

    QStringList sentDays() const {
        QStringList out;
        for (const Sent& s : sent)
            out.append(QJsonDocument::fromJson(s.body).object().value("day").toString());
        return out;
    }

    Defaults store;
    QList<Sent> sent;
    QList<Analytics::SendResult> replies;
    std::function<void()> onSend;
};

// MARK: - The event table

TEST(AnalyticsHitTest, EventTable) {
    const struct {
        const char* name;
        Fields fields;
        std::optional<Analytics::Hit> hit;
    } cases[] = {
        {"filled", {{"method", "copyOnly"}, {"ms", "450"}}, Analytics::Hit{"bar_fill", false, 450}},
        {"filled", {}, Analytics::Hit{"bar_fill", true, {}}},
        {"filled", {{"verified", "false"}, {"ms", "12"}}, Analytics::Hit{"bar_fill", false, 12}},
        {"filled", {{"verified", "true"}, {"method", "paste"}}, Analytics::Hit{"bar_fill", true, {}}},
        {"filled", {{"verified", "False"}}, Analytics::Hit{"bar_fill", true, {}}},
        {"single_replaced", {{"ms", "1000"}}, Analytics::Hit{"bar_fill", true, 1000}},
        {"single_replace_failed", {{"ms", "5"}}, Analytics::Hit{"bar_fill", false, {}}},
        {"pastebox_replaced", {{"ms", "5"}}, Analytics::Hit{"bar_fill", true, {}}},
        {"online_translated", {{"ms", "1500"}}, Analytics::Hit{"online", true, 1500}},
        {"online_failed", {{"ms", "abc"}}, Analytics::Hit{"online", false, {}}},
        {"online_commit_timeout", {}, Analytics::Hit{"online_late", false, {}}},
        {"online_back", {{"ms", "7"}}, Analytics::Hit{"online_back", true, 7}},
        {"online_back_failed", {{"ms", "-3"}}, Analytics::Hit{"online_back", false, -3}},
        {"online_hedge", {{"won", "true"}}, Analytics::Hit{"online_hedge", true, {}}},
        {"online_hedge", {}, Analytics::Hit{"online_hedge", false, {}}},
        {"screen_captured", {{"ms", "300"}}, Analytics::Hit{"screen_capture", true, 300}},
        {"screen_capture_error", {}, Analytics::Hit{"screen_capture", false, {}}},
        {"screen_action", {{"item", "translate"}}, Analytics::Hit{"screen_translate", true, {}}},
        {"screen_action", {{"item", "text"}}, Analytics::Hit{"screen_text", true, {}}},
        {"screen_action", {{"item", "share"}}, std::nullopt},
        {"screen_action", {}, std::nullopt},
        {"screen_phase", {{"phase", "done"}}, Analytics::Hit{"screen_result", true, {}}},
        {"screen_phase", {{"phase", "failed"}}, Analytics::Hit{"screen_result", false, {}}},
        {"screen_phase", {{"phase", "noText"}}, Analytics::Hit{"screen_result", false, {}}},
        {"screen_phase", {{"phase", "reading"}}, std::nullopt},
        {"screen_copied", {}, Analytics::Hit{"screen_copy", true, {}}},
        {"screen_copy_failed", {}, Analytics::Hit{"screen_copy", false, {}}},
        {"screen_save", {{"result", "saved"}}, Analytics::Hit{"screen_save", true, {}}},
        {"screen_save", {{"result", "failed"}}, Analytics::Hit{"screen_save", false, {}}},
        {"screen_save", {{"result", "cancelled"}}, std::nullopt},
        {"screen_pinned", {}, Analytics::Hit{"screen_pin", true, {}}},
        {"screen_annotate_tool", {{"tool", "arrow"}}, Analytics::Hit{"screen_annotate", true, {}}},
        {"screen_annotate_tool", {{"tool", "none"}}, std::nullopt},
        {"screen_annotate_tool", {}, std::nullopt},
        {"watch_start", {}, Analytics::Hit{"watch_start", true, {}}},
        {"watch_no_permission", {}, Analytics::Hit{"watch_start", false, {}}},
        {"watch_pick_unreadable", {}, Analytics::Hit{"watch_start", false, {}}},
        {"watch_pick_rejected", {}, Analytics::Hit{"watch_start", false, {}}},
        {"watch_painted", {{"ms", "20000"}}, Analytics::Hit{"watch_paint", true, 20000}},
        {"watch_ocr_error", {}, Analytics::Hit{"watch_paint", false, {}}},
        {"voice_done", {{"chars", "0"}, {"ms", "900"}}, Analytics::Hit{"voice", false, 900}},
        {"voice_done", {{"chars", "12"}}, Analytics::Hit{"voice", true, {}}},
        {"voice_done", {}, Analytics::Hit{"voice", true, {}}},
        {"voice_mic_error", {}, Analytics::Hit{"voice", false, {}}},
        {"voice_engine_error", {}, Analytics::Hit{"voice", false, {}}},
        {"voice_start_timeout", {}, Analytics::Hit{"voice", false, {}}},
        {"voice_unsupported", {}, Analytics::Hit{"voice", false, {}}},
        {"voice_model_download_failed", {}, Analytics::Hit{"voice", false, {}}},
        {"onboarding_done", {}, Analytics::Hit{"onboard_done", true, {}}},
        {"tone_filled", {{"tone", "business"}}, Analytics::Hit{"tone_business", true, {}}},
        {"tone_filled", {{"tone", "romance"}}, Analytics::Hit{"tone_romance", true, {}}},
        {"tone_filled", {{"tone", "chat"}}, std::nullopt},
        {"glossary_filled", {{"result", "hit"}}, Analytics::Hit{"glossary_hit", true, {}}},
        {"glossary_filled", {{"result", "miss"}}, Analytics::Hit{"glossary_miss", true, {}}},
        {"glossary_filled", {{"result", "none"}}, std::nullopt},
        {"analytics_sent", {{"status", "200"}}, std::nullopt},
        {"analytics_send_failed", {}, std::nullopt},
        {"launch", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Analytics::hit(QString::fromLatin1(c.name), c.fields), c.hit)
            << c.name << " " << QStringList(c.fields.values()).join(',').toStdString();
    }
}

TEST(AnalyticsHitTest, MsFieldReading) {
    const struct {
        const char* ms;
        std::optional<qint64> value;
    } cases[] = {{"450", 450}, {"+7", 7},   {"-1", -1},  {"", {}},
                 {" 4", {}},   {"4.5", {}}, {"1e3", {}}, {"99999999999999999999", {}},
                 {"٣", {}}};
    for (const auto& c : cases) {
        EXPECT_EQ(Analytics::hit("online_translated", {{"ms", QString::fromUtf8(c.ms)}})->ms, c.value) << c.ms;
    }
}

TEST(AnalyticsHitTest, BucketsAtTheirEdges) {
    const struct {
        std::optional<qint64> ms;
        const char* bucket;
    } cases[] = {{{}, "-"},       {-1, "-"},       {0, "0-0.3s"},   {299, "0-0.3s"},
                 {300, "0.3-1s"}, {999, "0.3-1s"}, {1000, "1-3s"},  {2999, "1-3s"},
                 {3000, "3-10s"}, {9999, "3-10s"}, {10000, "10s+"}, {1'000'000, "10s+"}};
    for (const auto& c : cases)
        EXPECT_EQ(Analytics::msBucket(c.ms), QString::fromLatin1(c.bucket));
    EXPECT_EQ(Analytics::counterKey({"bar_fill", false, 450}), QStringLiteral("bar_fill|0|0.3-1s"));
    EXPECT_EQ(Analytics::counterKey({"bar_fill", true, {}}), QStringLiteral("bar_fill|1|-"));
}

TEST(AnalyticsEndpointTest, RelayURLs) {
    const struct {
        std::optional<QString> base;
        const char* endpoint; // empty: none
        const char* refusal;
    } cases[] = {
        {std::nullopt, "", ""},
        {QString(""), "", ""},
        {QString("https://relay.example.com"), "https://relay.example.com/v1/stats", ""},
        {QString("https://relay.example.com/api/"), "https://relay.example.com/api/v1/stats", ""},
        {QString("https://relay.example.com/api"), "https://relay.example.com/api/v1/stats", ""},
        {QString("http://relay.example.com"), "", "insecure_url"},
        {QString("ftp://relay.example.com"), "", "insecure_url"},
        {QString("http://127.0.0.1:8080/"), "http://127.0.0.1:8080/v1/stats", ""},
        {QString("http://localhost"), "http://localhost/v1/stats", ""},
        {QString("http://[::1]:9/"), "http://[::1]:9/v1/stats", ""},
        {QString("relay"), "", "invalid_url"},
        {QString("https://"), "", "invalid_url"},
    };
    for (const auto& c : cases) {
        QString refusal;
        const auto url = Analytics::endpoint(c.base, &refusal);
        EXPECT_EQ(url ? url->toString() : QString(), QString::fromLatin1(c.endpoint))
            << c.base.value_or("none").toStdString();
        EXPECT_EQ(refusal, QString::fromLatin1(c.refusal)) << c.base.value_or("none").toStdString();
    }
}

// MARK: - Counting

TEST_F(AnalyticsTest, CountsPerDayWithAFreshRid) {
    auto a = make();
    a->note("filled", {{"method", "copyOnly"}, {"ms", "450"}}, local(2025, 3, 10, 9));
    a->note("filled", {{"method", "copyOnly"}, {"ms", "800"}}, local(2025, 3, 10, 10));
    a->note("filled", {}, local(2025, 3, 10, 23, 59));
    a->note("filled", {}, local(2025, 3, 11, 0, 1)); // past local midnight
    a->note("screen_action", {{"item", "share"}}, local(2025, 3, 10));
    settle();

    const Analytics::Days d = days(*a);
    ASSERT_EQ(d.keys(), (QStringList{"2025-03-10", "2025-03-11"}));
    EXPECT_EQ(d["2025-03-10"].counts, (QMap<QString, qint64>{{"bar_fill|0|0.3-1s", 2}, {"bar_fill|1|-", 1}}));
    EXPECT_EQ(d["2025-03-11"].counts, (QMap<QString, qint64>{{"bar_fill|1|-", 1}}));
    static const QRegularExpression hex32(QStringLiteral("^[0-9a-f]{32}$"));
    EXPECT_TRUE(hex32.match(d["2025-03-10"].rid).hasMatch()) << d["2025-03-10"].rid.toStdString();
    EXPECT_NE(d["2025-03-10"].rid, d["2025-03-11"].rid);
}

TEST_F(AnalyticsTest, NothingIsCountedWhenNotAllowed) {
    const struct {
        const char* name;
        bool active;
        bool switchOn;
        bool endpoint;
    } cases[] = {
        {"before start", false, true, true},
        {"switch off", true, false, true},
        {"no relay", true, true, false},
    };
    for (const auto& c : cases) {
        store.setBool("analyticsEnabled", c.switchOn);
        auto a =
            make(c.active, false, c.endpoint ? std::optional(QUrl("https://r.example.com/v1/stats")) : std::nullopt);
        a->note("watch_start", {}, local(2025, 3, 10));
        settle();
        EXPECT_FALSE(store.contains("analyticsDays")) << c.name;
    }
}

TEST_F(AnalyticsTest, CountStopsAtTheCap) {
    auto a = make();
    storeDays(*a, {{"2025-03-10", {"r1", {{"watch_start|1|-", 9'999}}}}});
    for (int i = 0; i < 3; ++i)
        a->note("watch_start", {}, local(2025, 3, 10));
    settle();
    EXPECT_EQ(days(*a)["2025-03-10"], (Analytics::Day{"r1", {{"watch_start|1|-", 10'000}}}));
}

TEST_F(AnalyticsTest, UndecodableStoreReadsEmptyAndIsReplaced) {
    auto a = make();
    store.set("analyticsDays", json(R"({"2025-03-09":{"rid":"a","counts":{"x|1|-":1}},"2025-03-08":{"rid":"b"}})"));
    EXPECT_TRUE(days(*a).isEmpty());
    a->note("watch_start", {}, local(2025, 3, 10));
    settle();
    EXPECT_EQ(days(*a).keys(), QStringList{"2025-03-10"});
}

// The whole store is written back per count, but the settings file takes
// a burst of counts in one disk write.
TEST_F(AnalyticsTest, ABurstOfCountsCostsOneFileWrite) {
    TempDir dir;
    Defaults file(dir.file("settings.json"));
    file.setBool("analyticsEnabled", true);
    file.flush();
    const int before = file.writeCount();
    Analytics a(file, QUrl("https://relay.example.com/v1/stats"), true, false, "website", "1", 15, fakeSend());
    for (int i = 0; i < 200; ++i)
        a.note("watch_start", {}, local(2025, 3, 10));
    settle();
    time().runPending();
    EXPECT_EQ(file.writeCount(), before + 1);
    Defaults reread(dir.file("settings.json"));
    EXPECT_EQ(reread.dictionary("analyticsDays")
                  ->value("2025-03-10")
                  .toObject()
                  .value("counts")
                  .toObject()
                  .value("watch_start|1|-"),
              QJsonValue(200));
}

// MARK: - Upload passes

TEST_F(AnalyticsTest, PassSendsPastDaysAndPurgesOldOnes) {
    auto a = make();
    storeDays(*a, {{"2025-01-01", {"old", {{"watch_start|1|-", 1}}}},
                   {"2025-02-08", {"keep", {{"watch_start|1|-", 1}}}}, // 30 days before now: kept
                   {"2025-03-09", {"y", {{"watch_start|1|-", 2}}}},
                   {"2025-03-10", {"t", {{"watch_start|1|-", 3}}}}});
    run(a->upload(local(2025, 3, 10, 12)));
    EXPECT_EQ(sentDays(), (QStringList{"2025-02-08", "2025-03-09"}));
    EXPECT_EQ(days(*a).keys(), QStringList{"2025-03-10"});
}

TEST_F(AnalyticsTest, RequestAndExactBody) {
    auto a = make();
    storeDays(*a,
              {{"2025-03-09",
                {"0123456789abcdef0123456789abcdef", {{"online|1|1-3s", 3}, {"bar_fill|0|-", 1}, {"broken|key", 5}}}}});
    run(a->upload(local(2025, 3, 10, 12)));
    ASSERT_EQ(sent.size(), 1);
    const QNetworkRequest& r = sent[0].request;
    EXPECT_EQ(r.url(), QUrl("https://relay.example.com/v1/stats"));
    EXPECT_EQ(r.header(QNetworkRequest::ContentTypeHeader).toString(), QStringLiteral("application/json"));
    EXPECT_EQ(r.transferTimeout(), 15000);
    EXPECT_FALSE(r.hasRawHeader("X-Zephlet-Device"));
    EXPECT_EQ(sent[0].body,
              QByteArray(R"({"counts":[{"f":"bar_fill","ms":"-","n":1,"ok":false},)"
                         R"({"f":"online","ms":"1-3s","n":3,"ok":true}],"day":"2025-03-09","edition":"website",)"
                         R"("os":15,"rid":"0123456789abcdef0123456789abcdef","version":"1.2.3"})"));
}

TEST_F(AnalyticsTest, RepliesDecideWhatStays) {
    const Analytics::Days three = {{"2025-03-07", {"a", {{"watch_start|1|-", 1}}}},
                                   {"2025-03-08", {"b", {{"watch_start|1|-", 1}}}},
                                   {"2025-03-09", {"c", {{"watch_start|1|-", 1}}}}};
    const struct {
        const char* name;
        QList<Analytics::SendResult> replies;
        QStringList tried;
        QStringList kept;
        const char* logged;
    } cases[] = {
        {"200 and 400 remove",
         {Analytics::Reply{200}, Analytics::Reply{400}, Analytics::Reply{200}},
         {"2025-03-07", "2025-03-08", "2025-03-09"},
         {},
         "analytics_sent status=400"},
        {"500 keeps the day and ends the pass",
         {Analytics::Reply{200}, Analytics::Reply{500}},
         {"2025-03-07", "2025-03-08"},
         {"2025-03-08", "2025-03-09"},
         "analytics_sent status=500"},
        {"not HTTP keeps it",
         {Analytics::Reply{0}},
         {"2025-03-07"},
         {"2025-03-07", "2025-03-08", "2025-03-09"},
         "analytics_sent status=0"},
        {"transport failure keeps it",
         {DomainError{kURLErrorDomain, -1009, "offline"}},
         {"2025-03-07"},
         {"2025-03-07", "2025-03-08", "2025-03-09"},
         "analytics_send_failed error=NSURLErrorDomain#-1009"},
    };
    for (const auto& c : cases) {
        sent.clear();
        replies = c.replies;
        auto a = make();
        storeDays(*a, three);
        CapturedLog log;
        run(a->upload(local(2025, 3, 10)));
        EXPECT_EQ(sentDays(), c.tried) << c.name;
        EXPECT_EQ(days(*a).keys(), c.kept) << c.name;
        EXPECT_TRUE(log.events().contains(QString::fromLatin1(c.logged))) << c.name;
    }
}

TEST_F(AnalyticsTest, ARecordReplacedInFlightStays) {
    auto a = make();
    storeDays(*a, {{"2025-03-09", {"sent", {{"watch_start|1|-", 1}}}}});
    onSend = [&] { storeDays(*a, {{"2025-03-09", {"other", {{"watch_start|1|-", 1}}}}}); };
    run(a->upload(local(2025, 3, 10)));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(days(*a)["2025-03-09"].rid, QStringLiteral("other"));
}

TEST_F(AnalyticsTest, PassesThatSendNothing) {
    const Analytics::Days past = {{"2025-03-09", {"y", {{"watch_start|1|-", 1}}}}};

    auto inactive = make(false);
    storeDays(*inactive, past);
    run(inactive->upload(local(2025, 3, 10)));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_EQ(days(*inactive), past);

    // Switched off behind the store's back: the pass deletes the counters.
    store.setBool("analyticsEnabled", false);
    auto off = make();
    run(off->upload(local(2025, 3, 10)));
    EXPECT_TRUE(sent.isEmpty());
    EXPECT_FALSE(store.contains("analyticsDays"));

    // Switched off between two days of one pass: the second is not sent.
    store.setBool("analyticsEnabled", true);
    auto a = make();
    storeDays(*a, {{"2025-03-08", {"x", {{"watch_start|1|-", 1}}}}, {"2025-03-09", {"y", {{"watch_start|1|-", 1}}}}});
    onSend = [&] { store.setBool("analyticsEnabled", false); };
    run(a->upload(local(2025, 3, 10)));
    EXPECT_EQ(sentDays(), QStringList{"2025-03-08"});
}

TEST_F(AnalyticsTest, UploadsTodayWhenAsked) {
    auto a = make(true, true);
    storeDays(*a, {{"2025-03-10", {"t", {{"watch_start|1|-", 1}}}}});
    run(a->upload(local(2025, 3, 10, 12)));
    EXPECT_EQ(sentDays(), QStringList{"2025-03-10"});
}

TEST_F(AnalyticsTest, PassesOneMinuteAfterStartThenHourly) {
    auto a = make(false);
    QList<double> at;
    onSend = [&] { at.append(time().monotonic()); };
    const double t0 = time().monotonic();
    a->start();
    a->note("watch_start", {}, local(2025, 3, 9)); // counted: started
    settle();
    auto refill = [&] { storeDays(*a, {{"2025-03-09", {"y", {{"watch_start|1|-", 1}}}}}); };
    time().advance(59);
    EXPECT_TRUE(at.isEmpty());
    time().advance(1);
    refill();
    time().advance(3540); // the hourly timer counts from start, not from the first pass
    refill();
    time().advance(3600);
    EXPECT_EQ(at, (QList<double>{t0 + 60, t0 + 3600, t0 + 7200}));
}

TEST_F(AnalyticsTest, StartWithoutRelayDoesNothing) {
    auto a = make(false, false, std::nullopt);
    a->start();
    EXPECT_EQ(time().pendingCount(), 0);
    EXPECT_FALSE(a->isAvailable());
}

// MARK: - Over the network, to a loopback relay

class AnalyticsNetworkTest : public AnalyticsTest {
protected:
    std::unique_ptr<Analytics> makeNetworked(const QUrl& base) {
        return std::make_unique<Analytics>(store, Analytics::endpoint(base.toString()), false, false, "website",
                                           "1.2.3", 15, Analytics::networkSend());
    }
};

// A day of use on virtual time, then past midnight: exactly one request
// for that day reaches the relay, with the day's counts.
TEST_F(AnalyticsNetworkTest, ADayOfUseIsSentOnceAfterMidnight) {
    StatsSink sink;
    time().setNow(local(2025, 3, 10, 8, 0));
    auto a = makeNetworked(sink.baseURL());
    a->start();
    for (int hour = 0; hour < 15; ++hour) { // 08:00 to 22:00
        a->note("online_translated", {{"ms", "1500"}}, time().now());
        a->note("filled", {{"ms", "120"}}, time().now());
        if (hour % 5 == 0) a->note("filled", {{"method", "copyOnly"}}, time().now());
        time().advance(3600);
    }
    // 23:00 now; the pass at midnight sends the day. (Stop there: a pass
    // an hour later would time the request out on virtual time.)
    time().advance(3600);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.requests().size() == 1 && days(*a).isEmpty(); }, 10000));
    time().advance(3 * 3600);
    QTest::qWait(50);
    ASSERT_EQ(sink.requests().size(), 1);

    const StatsSink::Request& r = sink.requests()[0];
    EXPECT_EQ(r.method, QByteArray("POST"));
    EXPECT_EQ(r.path, QByteArray("/v1/stats"));
    EXPECT_EQ(r.headers.value("content-type"), QByteArray("application/json"));
    // The relay's identity headers are for translation and usage calls only.
    for (const QByteArray& name : r.headers.keys())
        EXPECT_FALSE(name.startsWith("x-zephlet")) << name.data();
    const QJsonObject body = QJsonDocument::fromJson(r.body).object();
    EXPECT_EQ(body.value("day").toString(), QStringLiteral("2025-03-10"));
    EXPECT_EQ(
        QJsonDocument(body.value("counts").toArray()).toJson(QJsonDocument::Compact),
        QByteArray(R"([{"f":"bar_fill","ms":"-","n":3,"ok":false},{"f":"bar_fill","ms":"0-0.3s","n":15,"ok":true},)"
                   R"({"f":"online","ms":"1-3s","n":15,"ok":true}])"));
    EXPECT_EQ(body.keys(), (QStringList{"counts", "day", "edition", "os", "rid", "version"}));
}

TEST_F(AnalyticsNetworkTest, ASilentRelayTimesOutOnVirtualTime) {
    StatsSink sink;
    sink.setHolding(true);
    auto a = makeNetworked(sink.baseURL());
    a->start();
    storeDays(*a, {{"2025-03-09", {"y", {{"watch_start|1|-", 1}}}}});
    CapturedLog log;
    bool done = false;
    markDone(a->upload(local(2025, 3, 10)), &done);
    ASSERT_TRUE(QTest::qWaitFor([&] { return sink.requests().size() == 1; }, 10000));
    time().advance(14.9);
    QTest::qWait(20);
    EXPECT_FALSE(done);
    time().advance(0.1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 10000));
    EXPECT_TRUE(log.events().contains(QStringLiteral("analytics_send_failed error=NSURLErrorDomain#-1001")));
    EXPECT_EQ(days(*a).keys(), QStringList{"2025-03-09"});
}

TEST_F(AnalyticsNetworkTest, StatusesComeBackFromTheRelay) {
    StatsSink sink;
    sink.queueStatus(500);
    auto a = makeNetworked(sink.baseURL());
    a->start();
    storeDays(*a, {{"2025-03-09", {"y", {{"watch_start|1|-", 1}}}}});
    run(a->upload(local(2025, 3, 10)));
    EXPECT_EQ(days(*a).keys(), QStringList{"2025-03-09"});
    run(a->upload(local(2025, 3, 10)));
    EXPECT_TRUE(days(*a).isEmpty());
    EXPECT_EQ(sink.requests().size(), 2);
}

TEST_F(AnalyticsNetworkTest, RefusedConnectionIsATransportFailure) {
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    const QUrl base(QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort()));
    closed.close();
    auto a = makeNetworked(base);
    a->start();
    storeDays(*a, {{"2025-03-09", {"y", {{"watch_start|1|-", 1}}}}});
    CapturedLog log;
    run(a->upload(local(2025, 3, 10)));
    EXPECT_TRUE(log.events().contains(QStringLiteral("analytics_send_failed error=NSURLErrorDomain#-1004")))
        << log.events().join('\n').toStdString();
}

} // namespace
