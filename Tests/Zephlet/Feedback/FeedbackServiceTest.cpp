/*
 * Posts feedback bodies to a local sink and checks which replies count as accepted, what gets
 * logged, and which addresses yield a service at all. A test queues the sink's reply first; send()
 * then builds the service from the sink's address, starts the request and runs the loop until its
 * probe is done. Bundle overrides are set through static calls, so TearDown clears them before the
 * next test.
 */
#include "Zephlet/Feedback/FeedbackService.h"

#include <gtest/gtest.h>

#include "Support/EventLoop.h"
#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Support/StatsSink.h"
#include "Support/TaskProbe.h"
#include "Zephlet/Core/BundleInfo.h"

namespace {

class FeedbackServiceTest : public SimTest {
protected:
    void TearDown() override {
        BundleInfo::clearOverrides();
        SimTest::TearDown();
    }
    // Sends to the sink and waits for the verdict.
    std::optional<bool> send(const QByteArray& body = "{}") {
        // The two parts are joined as plain text, so the base URL has to end in a slash for the
        // path to come out as /feedback.
        const std::optional<FeedbackService> service = FeedbackService::fromString(sink.baseURL().toString() + "feedback");
        if (!service) return std::nullopt;
        auto p = probe(service->send(body));
        // Nullopt stands for no verdict, so a missing service or a run that ended too early fails
        // the EXPECT_EQ against true and against false alike.
        if (!runUntil([&] { return p->done; })) return std::nullopt;
        return p->value;
    }

    StatsSink sink;
    LogRecorder log;
};

TEST_F(FeedbackServiceTest, AnAcceptingReplyCountsAsSent) {
    sink.queueReply(200, R"({"ok":true,"id":"x"})");
    EXPECT_EQ(send("{\"message\":\"hi\"}"), true);
    ASSERT_EQ(sink.requests().size(), 1);
    const StatsSink::Request& r = sink.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/feedback");
    EXPECT_EQ(r.headers.value("content-type"), "application/json");
    EXPECT_FALSE(r.headers.contains("cookie"));
    EXPECT_EQ(r.body, "{\"message\":\"hi\"}");
    EXPECT_EQ(log.count("feedback_sent"), 1);
}

TEST_F(FeedbackServiceTest, AnythingElseFailsWithTheStatus) {
    // A 200 needs a JSON object whose ok is the boolean true: the string "true", the number 1 and
    // an array all fail. The padded body does hold ok true, so its size alone makes it fail; the
    // last two rows fail by status alone.
    const struct {
        int status;
        QByteArray body;
    } cases[] = {
        {200, R"({"ok":false})"},
        {200, R"({"ok":"true"})"},
        {200, R"({"ok":1})"},
        {200, ""},
        {200, "[true]"},
        {200, QByteArray(100, '[') + "true" + QByteArray(100, ']')},
        {200, QByteArray("{\"ok\":true,\"pad\":\"") + QByteArray(70 * 1024, 'x') + "\"}"}, // past the cap
        {200, QByteArray("\xff\xfe\x00\x01", 4)},
        {201, R"({"ok":true})"},
        {500, R"({"ok":true})"},
    };
    for (const auto& c : cases) {
        sink.queueReply(c.status, c.body);
        EXPECT_EQ(send(), false) << c.body.left(40).toStdString();
        // Compares the whole set of fields, so an error or a piece of the body beside the status
        // would fail here.
        EXPECT_EQ(log.last("feedback_failed"), (Log::Fields{{"status", QString::number(c.status)}}));
    }
    EXPECT_EQ(log.count("feedback_sent"), 0);
}

TEST_F(FeedbackServiceTest, ACutConnectionFailsWithTheError) {
    sink.queueCut();
    EXPECT_EQ(send(), false);
    const Log::Fields fields = log.last("feedback_failed");
    // No reply arrived, so there is no status to log and the error takes its place.
    EXPECT_TRUE(fields.contains("error"));
    EXPECT_FALSE(fields.contains("status"));
}

TEST_F(FeedbackServiceTest, OnlySecureEndpointsCount) {
    const struct {
        const char* value;
        bool service;
    } cases[] = {
        {"https://feedback.example.com/v1", true},
        {"http://127.0.0.1:9/x", true},
        {"http://[::1]:9/x", true},
        {"http://feedback.example.com/v1", false},
        {"ftp://feedback.example.com/", false},
        {"", false},
        {"not a url", false},
        {"https://", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeedbackService::fromString(QString::fromUtf8(c.value)).has_value(), c.service) << c.value;

    BundleInfo::setOverride(BundleInfo::kFeedbackURL, std::nullopt);
    EXPECT_FALSE(FeedbackService::fromBundle());
    BundleInfo::setOverride(BundleInfo::kFeedbackURL, QString());
    EXPECT_FALSE(FeedbackService::fromBundle());
    BundleInfo::setOverride(BundleInfo::kFeedbackURL, QStringLiteral("https://feedback.example.com/v1"));
    // Asserted, because the next line dereferences the optional.
    ASSERT_TRUE(FeedbackService::fromBundle());
    EXPECT_EQ(FeedbackService::fromBundle()->url().host(), "feedback.example.com");
}

} // namespace
