/*
 * Pins down the translation relay's wire format and the checks around it with tables of inputs and
 * expected results, without sending any request. Request tests build a JSON body from an
 * OnlineRequest. Reply tests feed raw bytes and a status to the parser, which either returns
 * translations with an optional quota or throws an OnlineError. The remaining tests cover network
 * error codes, the hashed device identity, the client header, the rules for base URLs and the
 * decoding of usage replies. Tests that touch stored defaults or bundle values share a fixture
 * that puts both back afterwards, since that state is global.
 */
#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include "Support/CapturedLog.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Support/TempDir.h"
#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Online/ChatCompletions.h"
#include "Zephlet/Online/ClientInfo.h"
#include "Zephlet/Online/DeviceID.h"
#include "Zephlet/Online/RelayEndpoint.h"
#include "Zephlet/Online/RelayTranslator.h"
#include "Zephlet/Online/UsageClient.h"
#include "Zephlet/Online/UsageReply.h"

namespace {

// Leaves isBack, isScreen, tone and terms at their defaults, so each test sets just what it
// varies. The single default text matters to the parser tests: a reply must hold as many
// translations as the request has texts.
OnlineRequest bar(QStringList texts = {QStringLiteral("hello")}) {
    OnlineRequest r;
    r.texts = std::move(texts);
    r.from = QStringLiteral("en");
    r.to = QStringLiteral("zh-Hans");
    return r;
}

// Turns the parser's exception into a value that a table can compare. A successful parse gives
// nullopt, which equals no failure, so a reply accepted by mistake fails the expectation.
// Exceptions of other types pass through and fail the test.
std::optional<OnlineFailure> failureOf(const QByteArray& body, int status, const OnlineRequest& request = bar()) {
    try {
        RelayTranslator::parse(body, status, request);
        return std::nullopt;
    } catch (const OnlineError& e) {
        return e.failure;
    }
}

QByteArray json(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

// The kind decides which optional fields go out. A tone is sent for "bar" alone, and there only
// when it isn't chat; terms go with "bar" and "screen" but not with "back". With both flags set,
// screen wins: the row {true, true, business} gives "screen", no tone, and terms.
TEST(RelayBody, KindsToneAndTerms) {
    const QList<GlossaryPair> terms{{QStringLiteral("cat"), QStringLiteral("猫")}};
    struct Case {
        bool isBack, isScreen;
        Tone tone;
        QList<GlossaryPair> terms;
        QString kind;
        // Nullopt means the key must be absent from the body, not present with a null or a
        // default.
        std::optional<QString> tone_;
        bool sendsTerms;
    } cases[] = {
        {false, false, Tone::chat, terms, "bar", std::nullopt, true},
        {false, false, Tone::business, terms, "bar", QStringLiteral("business"), true},
        {false, false, Tone::romance, {}, "bar", QStringLiteral("romance"), false},
        {true, false, Tone::business, terms, "back", std::nullopt, false},
        {false, true, Tone::romance, terms, "screen", std::nullopt, true},
        {true, true, Tone::business, terms, "screen", std::nullopt, true},
        {false, true, Tone::chat, {}, "screen", std::nullopt, false},
    };
    for (const Case& c : cases) {
        OnlineRequest r = bar();
        r.isBack = c.isBack;
        r.isScreen = c.isScreen;
        r.tone = c.tone;
        r.terms = c.terms;
        const QJsonObject body = RelayTranslator::body(r);
        SCOPED_TRACE(c.kind.toStdString());
        EXPECT_EQ(r.kind(), c.kind);
        EXPECT_EQ(body.value(QStringLiteral("kind")).toString(), c.kind);
        // Presence is checked apart from the value, because QJsonObject::value() on a missing key
        // gives an undefined value that toString() turns into an empty string.
        EXPECT_EQ(body.contains(QStringLiteral("tone")), c.tone_.has_value());
        if (c.tone_) {
            EXPECT_EQ(body.value(QStringLiteral("tone")).toString(), *c.tone_);
        }
        EXPECT_EQ(body.contains(QStringLiteral("terms")), c.sendsTerms);
        if (c.sendsTerms) {
            EXPECT_EQ(body.value(QStringLiteral("terms")).toArray(),
                      QJsonArray({QJsonObject{{QStringLiteral("s"), QStringLiteral("cat")},
                                              {QStringLiteral("t"), QStringLiteral("猫")}}}));
        }
    }
}

TEST(RelayBody, NullSourceIsSentAsNull) {
    OnlineRequest r = bar({QStringLiteral("a"), QStringLiteral("b")});
    // An unset source language must stay in the body as an explicit null; dropping the key would
    // be a different message.
    r.from.reset();
    const QJsonObject body = RelayTranslator::body(r);
    ASSERT_TRUE(body.contains(QStringLiteral("from")));
    EXPECT_TRUE(body.value(QStringLiteral("from")).isNull());
    EXPECT_EQ(body.value(QStringLiteral("texts")).toArray(), QJsonArray({"a", "b"}));
    EXPECT_EQ(body.value(QStringLiteral("to")).toString(), QStringLiteral("zh-Hans"));
    // The serialised form really carries the null.
    EXPECT_TRUE(QJsonDocument(body).toJson(QJsonDocument::Compact).contains("\"from\":null"));
}

// The figures fit a base plus two seconds per unit of e, up to a cap. Plain letters count 120 to a
// unit, so 600 give e = 5 and 6 + 2 × 5 = 16 seconds. With isBack the base is 3: 119 letters give
// 3 seconds, 120 give 5, and 480 would give 11 but stop at 9. A screen request gets 12 seconds
// here even with 5,000 letters.
TEST(RelayBody, TimeoutsFollowTheTextLength) {
    struct Case {
        QString text;
        bool isBack, isScreen;
        double seconds;
    } cases[] = {
        {QString(600, QLatin1Char('a')), false, false, 16}, // e = 5
        {QString(1000, QChar(0x4E00)), false, false, 30},   // e = 33, capped
        {QString(480, QLatin1Char('a')), true, false, 9},   // e = 4, capped
        {QString(119, QLatin1Char('a')), true, false, 3},   // e = 0
        {QString(120, QLatin1Char('a')), true, false, 5},   // e = 1
        {QString(5000, QLatin1Char('a')), true, true, 12},  // screen wins over back
        {QString(), false, false, 6},
    };
    for (const Case& c : cases) {
        OnlineRequest r = bar({c.text});
        r.isBack = c.isBack;
        r.isScreen = c.isScreen;
        // Comparing doubles exactly works because the expected values are whole seconds, which a
        // double holds without rounding.
        EXPECT_EQ(RelayTranslator::timeoutInterval(r), c.seconds) << c.text.size();
    }
}

TEST(RelayParse, SuccessAndQuota) {
    // Two texts, so that the two translations in the reply below match in number.
    const OnlineRequest two = bar({QStringLiteral("a"), QStringLiteral("b")});
    const OnlineResult plain = RelayTranslator::parse(R"({"t":["x","y"]})", 200, two);
    EXPECT_EQ(plain.translations, QStringList({"x", "y"}));
    EXPECT_FALSE(plain.quota);

    const OnlineResult withQuota =
        RelayTranslator::parse(R"({"t":["x"],"quota":{"used":10,"limit":100,"month_left":-5}})", 200, bar());
    ASSERT_TRUE(withQuota.quota);
    // A negative month_left is clamped to 0 rather than dropped, and a missing "reduced" reads as
    // false.
    EXPECT_EQ(*withQuota.quota, (OnlineQuota{10, 100, false, 0}));

    // used and limit are both required as whole JSON numbers: 1.0 passes as 1, while 1.5, true and
    // "1" void the whole quota. The other two fields are lenient: a "reduced" that isn't a Boolean
    // reads as false, and a month_left of the wrong type is left unset.
    struct Case {
        const char* quota;
        std::optional<OnlineQuota> expected;
    } cases[] = {
        {R"({"used":1,"limit":2,"reduced":true,"month_left":7})", OnlineQuota{1, 2, true, 7}},
        {R"({"used":1,"limit":2,"reduced":"yes","month_left":"7"})", OnlineQuota{1, 2, false, std::nullopt}},
        {R"({"used":1.0,"limit":2})", OnlineQuota{1, 2, false, std::nullopt}},
        {R"({"used":1})", std::nullopt},
        {R"({"used":1.5,"limit":2})", std::nullopt},
        {R"({"used":true,"limit":2})", std::nullopt},
        {R"({"used":"1","limit":2})", std::nullopt},
        {R"([1,2])", std::nullopt},
        {R"(null)", std::nullopt},
    };
    for (const Case& c : cases) {
        // The quota is spliced in as raw text so that a row can be an array or null as well as an
        // object. The call to parse() must not throw for any row: a bad quota never costs the user
        // the translation.
        const QByteArray body = QByteArray(R"({"t":["x"],"quota":)") + c.quota + "}";
        EXPECT_EQ(RelayTranslator::parse(body, 200, bar()).quota, c.expected) << c.quota;
    }
}

TEST(RelayParse, MalformedRepliesAreBadOutput) {
    // Beyond broken JSON, these cover a wrong top-level type, a "t" that isn't an array, a count
    // that differs from the one text requested, and elements that aren't strings. The last body is
    // a complete object followed by one stray byte, which must spoil it.
    const char* bodies[] = {
        "",
        "not json",
        "[\"x\"]",
        "\"x\"",
        "{}",
        R"({"t":"x"})",
        R"({"t":["x","y"]})",
        R"({"t":[]})",
        R"({"t":[1]})",
        R"({"t":[null]})",
        R"({"t":[["x"]]})",
        R"({"t":["x"])",
        "{\"t\":[\"x\"]}\xff",
    };
    for (const char* body : bodies)
        EXPECT_EQ(failureOf(body, 200), OnlineFailure::badOutput) << body;
    // A body past the cap is not read, however well formed.
    const QByteArray huge = R"({"t":[")" + QByteArray(1 << 20, 'a') + R"("]})";
    // The text alone is 1 << 20 = 1,048,576 bytes, and the JSON around it brings the body to
    // 1,048,586. It holds one translation for one text, so nothing but its size can be the reason
    // for refusal.
    EXPECT_EQ(failureOf(huge, 200), OnlineFailure::badOutput);
}

// The status is matched first, and an error code counts only beside its own status:
// "service_paused" means serviceQuota with 503 but plain busy with 500, and "device_daily_limit"
// means nothing special with 401. An unknown or unreadable code falls back to the status: busy for
// 429 and the 5xx rows, other for the rest. The rows for 0 and 201 carry a well-formed translation
// and still fail, so a good body doesn't make up for the wrong status.
TEST(RelayParse, StatusAndErrorCodeTable) {
    struct Case {
        int status;
        QByteArray body;
        OnlineFailure failure;
    } cases[] = {
        {429, json({{"error", "device_daily_limit"}, {"reduced", true}}), OnlineFailure::monthLimit},
        {429, json({{"error", "device_daily_limit"}}), OnlineFailure::dailyLimit},
        {429, json({{"error", "device_daily_limit"}, {"reduced", "true"}}), OnlineFailure::dailyLimit},
        {429, json({{"error", "slow_down"}}), OnlineFailure::busy},
        {429, "", OnlineFailure::busy},
        {413, json({{"error", "anything"}}), OnlineFailure::tooLong},
        {413, "", OnlineFailure::tooLong},
        {502, json({{"error", "bad_output"}}), OnlineFailure::badOutput},
        {502, json({{"error", 7}}), OnlineFailure::busy},
        {502, "<html>", OnlineFailure::busy},
        {503, json({{"error", "service_paused"}}), OnlineFailure::serviceQuota},
        {503, "", OnlineFailure::busy},
        {500, json({{"error", "service_paused"}}), OnlineFailure::busy},
        {599, "", OnlineFailure::busy},
        {600, "", OnlineFailure::other},
        {404, "", OnlineFailure::other},
        {401, json({{"error", "device_daily_limit"}}), OnlineFailure::other},
        {302, "", OnlineFailure::other},
        {100, "", OnlineFailure::other},
        {0, json({{"t", QJsonArray{"x"}}}), OnlineFailure::other},
        {201, json({{"t", QJsonArray{"x"}}}), OnlineFailure::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.body, c.status), c.failure) << c.status << " " << c.body.data();
}

TEST(RelayErrors, URLCodesMapToFailures) {
    using namespace URLErrorCode;
    // Failures to reach the host count as offline, a timeout has its own result, and certificate
    // or protocol trouble ends up as other, so a bad certificate isn't shown as a missing
    // connection.
    struct Case {
        qint64 code;
        OnlineFailure failure;
    } cases[] = {
        {notConnectedToInternet, OnlineFailure::offline},  {networkConnectionLost, OnlineFailure::offline},
        {dataNotAllowed, OnlineFailure::offline},          {cannotFindHost, OnlineFailure::offline},
        {cannotConnectToHost, OnlineFailure::offline},     {dnsLookupFailed, OnlineFailure::offline},
        {internationalRoamingOff, OnlineFailure::offline}, {timedOut, OnlineFailure::timeout},
        {secureConnectionFailed, OnlineFailure::other},    {serverCertificateUntrusted, OnlineFailure::other},
        {badServerResponse, OnlineFailure::other},         {unknown, OnlineFailure::other},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatCompletions::failure(DomainError{kURLErrorDomain, c.code, {}}), c.failure) << c.code;
    // The same numeric code under a different domain must not be read as a timeout; the domain is
    // part of the match.
    EXPECT_EQ(ChatCompletions::failure(DomainError{QStringLiteral("Other"), timedOut, {}}), OnlineFailure::other);

    using E = QNetworkReply::NetworkError;
    // Qt's errors are first translated to URL codes, which the mapping above then sorts.
    // ConnectionRefusedError, for example, becomes cannotConnectToHost and so counts as offline.
    struct QtCase {
        E error;
        qint64 code;
    } qtCases[] = {
        {E::ConnectionRefusedError, cannotConnectToHost},
        {E::RemoteHostClosedError, networkConnectionLost},
        {E::HostNotFoundError, cannotFindHost},
        {E::TimeoutError, timedOut},
        {E::OperationCanceledError, cancelled},
        {E::SslHandshakeFailedError, secureConnectionFailed},
        {E::TemporaryNetworkFailureError, notConnectedToInternet},
        {E::InsecureRedirectError, secureConnectionRequired},
    };
    for (const QtCase& c : qtCases) {
        const DomainError e = ChatCompletions::urlError(c.error);
        EXPECT_EQ(e.domain, kURLErrorDomain);
        EXPECT_EQ(e.code, c.code) << int(c.error);
    }
    // Stable log codes.
    EXPECT_EQ(Log::error(ChatCompletions::urlError(E::TimeoutError)), QStringLiteral("NSURLErrorDomain#-1001"));
}

TEST(DeviceIdentity, HashIsFixedLowerHex) {
    // Literal digests pin the derivation itself. A change to what is hashed, or to how it is
    // written out, would give the same machine a new identity.
    EXPECT_EQ(DeviceID::hash(QStringLiteral("0123456789abcdef0123456789abcdef")),
              QStringLiteral("9b5cb8d5606423493e67979510c1ed4cddc9c4d1ffa5ab0201926f7c24927563"));
    EXPECT_EQ(DeviceID::hash(QStringLiteral("564D1A2B-0000-4C3D-9E8F-ABCDEF012345")),
              QStringLiteral("af4f53bdff5ccdec3551d46b482ffbc89308fb0dcaf430a549affb668e8d2920"));
    // A machine without a readable identifier has no identity, so the checks are skipped there
    // instead of failing. Where there is one, it has the 64 lower-case hex digits of the digests
    // above, and a second call returns the same value.
    const auto current = DeviceID::current();
    if (current) {
        EXPECT_EQ(current->size(), 64);
        EXPECT_EQ(*current, current->toLower());
        EXPECT_EQ(DeviceID::current(), current);
    }
}

TEST(DeviceIdentity, MachineIdentifierFiles) {
    TempDir dir;
    // The QFile is destroyed as the lambda returns, which flushes and closes it before anyone
    // reads the path. EXPECT_TRUE is used because a fatal ASSERT can't appear in a function that
    // returns a value.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.file(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return dir.file(name);
    };
    const QString good = write("good", "0123456789abcdef0123456789abcdef\n");
    const QString uninitialized = write("uninit", "uninitialized\n");
    const QString empty = write("empty", "");
    const QString missing = dir.file("missing");

    // Paths are tried in order and the first usable identifier wins, so an unusable file must not
    // end the search. The newline at the end of the file is not part of the result.
    EXPECT_EQ(DeviceID::readMachineID({missing, good}), QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(DeviceID::readMachineID({uninitialized, empty, good}),
              QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_FALSE(DeviceID::readMachineID({missing, empty, uninitialized}));
    EXPECT_EQ(DeviceID::machineIDPaths(), QStringList({"/etc/machine-id", "/var/lib/dbus/machine-id"}));
}

// Gives each test its own Defaults object, so that a value stored by one test, such as the install
// month, reaches neither the next test nor the real settings.
class RelaySetupTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        // setStandard() hands back the object it replaces, and the fixture owns that until
        // TearDown() moves it back.
        previous = Defaults::setStandard(std::make_unique<Defaults>());
    }
    void TearDown() override {
        Defaults::setStandard(std::move(previous));
        BundleInfo::clearOverrides();
        SimTest::TearDown();
    }
    std::unique_ptr<Defaults> previous;
};

TEST_F(RelaySetupTest, ClientHeader) {
    EXPECT_EQ(ClientInfo::header("website", QStringLiteral("2.3.1"), "2025-01"),
              QStringLiteral("edition=website; version=2.3.1; installed=2025-01"));
    EXPECT_EQ(ClientInfo::header("website", std::nullopt, "2025-01"),
              QStringLiteral("edition=website; version=unknown; installed=2025-01"));

    // The install month is recorded on first use and kept.
    time().setNow(QDateTime(QDate(2025, 1, 31), QTime(23, 0), Qt::UTC));
    // Without a version in the bundle, the header says "unknown" instead of leaving the field out.
    BundleInfo::setOverride(BundleInfo::kShortVersion, std::nullopt);
    EXPECT_EQ(ClientInfo::current(), QStringLiteral("edition=website; version=unknown; installed=2025-01"));
    // The clock is now in March but the header must still say 2025-01, which shows that the month
    // comes from the stored value and not from the current date.
    time().setNow(QDateTime(QDate(2025, 3, 2), QTime(1, 0), Qt::UTC));
    BundleInfo::setOverride(BundleInfo::kShortVersion, QStringLiteral("2.3.1"));
    EXPECT_EQ(ClientInfo::current(), QStringLiteral("edition=website; version=2.3.1; installed=2025-01"));
    EXPECT_EQ(Defaults::standard().string("installMonth"), QStringLiteral("2025-01"));
}

TEST_F(RelaySetupTest, BaseURLMustBeHTTPSExceptLoopback) {
    CapturedLog log;
    struct Case {
        std::optional<QString> value;
        bool usable;
        // A value that is simply not set is unusable without a log line; only one that was set and
        // turned down has a reason here.
        QString refusal; // the logged reason, if any
    } cases[] = {
        {std::nullopt, false, {}},
        {QString(), false, {}},
        {QStringLiteral("https://relay.example.com"), true, {}},
        {QStringLiteral("HTTPS://relay.example.com/api/"), true, {}},
        {QStringLiteral("http://127.0.0.1:8080/"), true, {}},
        {QStringLiteral("http://127.8.9.10/"), true, {}},
        {QStringLiteral("http://[::1]:99/"), true, {}},
        {QStringLiteral("http://localhost/"), true, {}},
        {QStringLiteral("http://relay.example.com"), false, "insecure"},
        {QStringLiteral("http://10.0.0.1/"), false, "insecure"},
        {QStringLiteral("ftp://relay.example.com"), false, "insecure"},
        {QStringLiteral("relay.example.com"), false, "malformed"},
        {QStringLiteral("https://"), false, "malformed"},
        {QStringLiteral("https://exa mple.com"), false, "malformed"},
    };
    // Each refused value passes through three factories below, and each of them logs it once, so
    // the six refused rows add up to 18 lines. A fourth call in the loop would need this count
    // raised.
    int refusals = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(RelayEndpoint::baseFrom(c.value).has_value(), c.usable) << c.value.value_or("<none>").toStdString();
        // A null network object is enough because nothing is sent; the factories are only asked
        // whether they would build a client.
        EXPECT_EQ(RelayTranslator::make(c.value, QStringLiteral("d"), "c", nullptr).has_value(), c.usable);
        EXPECT_EQ(UsageClient::make(c.value, QStringLiteral("d"), "c", nullptr).has_value(), c.usable);
        if (!c.refusal.isEmpty()) refusals += 3;
    }
    const QStringList refused = log.events().filter(QStringLiteral("relay_url_refused"));
    EXPECT_EQ(refused.size(), refusals);
    // The log may give the reason for a refusal but must not reveal the configured host.
    for (const QString& line : refused)
        EXPECT_FALSE(line.contains("example.com")) << line.toStdString();
    EXPECT_TRUE(refused.contains("relay_url_refused reason=insecure"));
    EXPECT_TRUE(refused.contains("relay_url_refused reason=malformed"));

    // No identity, no client.
    EXPECT_FALSE(RelayTranslator::make(QStringLiteral("https://r.example.com"), std::nullopt, "c", nullptr));
    EXPECT_FALSE(UsageClient::make(QStringLiteral("https://r.example.com"), std::nullopt, "c", nullptr));
}

TEST_F(RelaySetupTest, EndpointsAppendOnePathComponent) {
    // A trailing slash on the base must not double up, and a path already there is kept: ".../api"
    // with the stats component gives ".../api/v1/stats".
    auto at = [](const char* base, const QString& component) {
        return RelayEndpoint::endpoint(QUrl(QString::fromLatin1(base)), component).toString();
    };
    EXPECT_EQ(at("https://r.example.com", RelayEndpoint::kTranslate), "https://r.example.com/v1/translate");
    EXPECT_EQ(at("https://r.example.com/", RelayEndpoint::kUsage), "https://r.example.com/v1/usage");
    EXPECT_EQ(at("https://r.example.com/api", RelayEndpoint::kStats), "https://r.example.com/api/v1/stats");

    BundleInfo::setOverride(BundleInfo::kRelayURL, QStringLiteral("https://r.example.com/base/"));
    const auto translator =
        RelayTranslator::make(BundleInfo::value(BundleInfo::kRelayURL), QStringLiteral("d"), "c", nullptr);
    // Fatal, because the lines after it dereference the optional.
    ASSERT_TRUE(translator);
    EXPECT_EQ(translator->endpoint.toString(), "https://r.example.com/base/v1/translate");
    EXPECT_EQ(translator->serviceName, "Cloudflare");
    BundleInfo::setOverride(BundleInfo::kRelayURL, QString());
    EXPECT_FALSE(RelayTranslator::fromBundle());
    EXPECT_FALSE(UsageClient::fromBundle());
}

TEST(UsageReplyJson, StrictDecoding) {
    // Carries every optional section plus an unknown "extra" key, which must be ignored so that
    // the relay can add fields later.
    const auto full = UsageReply::fromJson(
        R"({"day":{"used":5,"limit":100},"month":{"used":50,"limit":1000,"left":950},"reduced":true,)"
        R"("history":[{"day":"2025-01-30","used":3},{"day":"2025-01-31","used":5}],"extra":1})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->day, (UsageReply::Day{5, 100}));
    EXPECT_EQ(full->month, (UsageReply::Month{50, 1000, 950}));
    EXPECT_EQ(full->reduced, true);
    ASSERT_TRUE(full->history);
    EXPECT_EQ(full->history->last(), (UsageDay{"2025-01-31", 5}));
    // Writing the decoded reply and reading it again must lose nothing.
    EXPECT_EQ(UsageReply::fromJson(QJsonDocument(full->toJson()).toJson()), full);

    const auto dayOnly = UsageReply::fromJson(R"({"day":{"used":0,"limit":300000}})");
    ASSERT_TRUE(dayOnly);
    EXPECT_FALSE(dayOnly->month);
    EXPECT_FALSE(dayOnly->reduced);
    EXPECT_FALSE(dayOnly->history);
    // An explicit null in an optional section counts the same as a missing key.
    EXPECT_TRUE(UsageReply::fromJson(R"({"day":{"used":0,"limit":1},"month":null,"reduced":null})"));

    // Unlike the quota in a translation reply, an optional section that is present but wrong sinks
    // the whole reply: a month without "left", a numeric "reduced", or one history entry without
    // "used".
    const char* bad[] = {
        "",
        "nope",
        "[]",
        "{}",
        R"({"day":{"used":1}})",
        R"({"day":{"used":1,"limit":"2"}})",
        R"({"day":{"used":1.5,"limit":2}})",
        R"({"day":null})",
        R"({"day":{"used":1,"limit":2},"month":{"used":1,"limit":2}})",
        R"({"day":{"used":1,"limit":2},"month":7})",
        R"({"day":{"used":1,"limit":2},"reduced":1})",
        R"({"day":{"used":1,"limit":2},"history":{}})",
        R"({"day":{"used":1,"limit":2},"history":[{"day":"2025-01-01"}]})",
        R"({"day":{"used":1,"limit":2},"history":[{"day":20250101,"used":1}]})",
    };
    for (const char* body : bad)
        EXPECT_FALSE(UsageReply::fromJson(body)) << body;
    // QJsonObject returns its keys sorted, so the expected order is alphabetical and says nothing
    // about insertion order.
    EXPECT_EQ(UsageDay{}.toJson().keys(), QStringList({"day", "used"}));
}

// Counts no allowance could hold are bad output: negative ones, and ones past
// a trillion characters, whose sums could pass the 64-bit range (a reply
// of 49 KB with a thousand days of 2^53 characters did).
TEST(UsageReplyJson, AbsurdCountsAreRefused) {
    // The bound is inclusive: exactly 1,000,000,000,000 is accepted in every count, and one more
    // is refused in the table below.
    EXPECT_TRUE(UsageReply::fromJson(R"({"day":{"used":1000000000000,"limit":1000000000000},)"
                                     R"("month":{"used":0,"limit":1000000000000,"left":1000000000000},)"
                                     R"("history":[{"day":"2025-01-01","used":1000000000000}]})"));
    const char* absurd[] = {
        R"({"day":{"used":-1,"limit":2}})",
        R"({"day":{"used":1,"limit":1000000000001}})",
        R"({"day":{"used":1,"limit":2},"month":{"used":1,"limit":2,"left":-1}})",
        R"({"day":{"used":1,"limit":2},"month":{"used":9007199254740992,"limit":2,"left":0}})",
        R"({"day":{"used":1,"limit":2},"history":[{"day":"2025-01-01","used":-5}]})",
    };
    for (const char* body : absurd)
        EXPECT_FALSE(UsageReply::fromJson(body)) << body;

    QByteArray huge = R"({"day":{"used":1,"limit":2},"month":{"used":1,"limit":2,"left":1},"reduced":true,)"
                      R"("history":[)";
    // 1,024 days of 2^53 would already sum to 2^63, one past the largest signed 64-bit value, so
    // 1,100 entries are enough to overflow. At about 45 bytes each they also bring the reply above
    // the size asserted below.
    for (int i = 0; i < 1100; ++i)
        huge += QByteArray(i ? "," : "") + R"({"day":"2025-01-01","used":9007199254740992})";
    huge += "]}";
    ASSERT_GT(huge.size(), 49'000);
    EXPECT_FALSE(UsageReply::fromJson(huge));

    // In a translation reply such figures are no quota; the translation
    // itself stands.
    const OnlineResult result =
        RelayTranslator::parse(R"({"t":["x"],"quota":{"used":10000000000000,"limit":100}})", 200, bar());
    EXPECT_EQ(result.translations, QStringList{"x"});
    EXPECT_EQ(result.quota, std::nullopt);
    // An absurd month_left is dropped by itself, while the valid used and limit keep the quota
    // alive.
    EXPECT_EQ(RelayTranslator::parse(R"({"t":["x"],"quota":{"used":1,"limit":100,"month_left":9007199254740992}})", 200,
                                     bar())
                  .quota,
              (OnlineQuota{1, 100, false, std::nullopt}));
}

} // namespace
