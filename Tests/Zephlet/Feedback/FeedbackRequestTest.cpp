#include "Zephlet/Feedback/FeedbackRequest.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include "Zephlet/Feedback/FeedbackFormModel.h"
#include "Zephlet/Feedback/FeedbackInfo.h"
#include "Zephlet/Text/Text.h"

namespace {

FeedbackInfo info() {
    FeedbackInfo i;
    i.version = "1.2";
    i.build = "1.2-3";
    i.os = "Debian GNU/Linux 13 (trixie)";
    i.osShort = "13";
    i.lang = "zh-Hans";
    return i;
}

QString messageOf(const QByteArray& body) {
    return QJsonDocument::fromJson(body).object().value("message").toString();
}

TEST(FeedbackRequestTest, BodyBytesAreSortedCompactAndPlain) {
    EXPECT_EQ(FeedbackRequest::body(" 路径 a/b \"q\"\n", "me@example.com", info()),
              QByteArray(R"x({"build":"123","edition":"website","email":"me@example.com","lang":"zh-Hans",)x"
                         R"x("message":"路径 a/b \"q\"","os":"Debian GNU/Linux 13 (trixie)","version":"1.2"})x"));
    // No address, no key; controls and lone surrogates travel escaped.
    const QString odd = QStringLiteral("a") + QChar(0) + QChar(0x202E) + QChar(0xD800) + QStringLiteral("b");
    const QByteArray body = FeedbackRequest::body(odd, QString(), info());
    EXPECT_FALSE(body.contains("\"email\""));
    EXPECT_TRUE(body.contains(R"("message":"a\u0000)" "\xE2\x80\xAE" R"(\ud800b")")) << body.toStdString();
}

TEST(FeedbackRequestTest, BuildDigits) {
    const struct {
        const char* build;
        const char* digits;
    } cases[] = {
        {"1.2-3", "123"}, {"unknown", "0"}, {"", "0"}, {"1234567890123456789012345", "12345678901234567890"},
        {"٣4", "4"}, // only ASCII digits count
    };
    for (const auto& c : cases)
        EXPECT_EQ(FeedbackRequest::buildDigits(QString::fromUtf8(c.build)), QString::fromUtf8(c.digits)) << c.build;
}

TEST(FeedbackRequestTest, LengthCountsScalarsOfTheTrimmedText) {
    EXPECT_EQ(FeedbackRequest::length(QStringLiteral("\n\n ab \n")), 2);
    EXPECT_EQ(FeedbackRequest::length(QString(5000, QChar('x')) + "\n\n"), 5000);
    QString astral;
    for (int i = 0; i < 3000; ++i)
        astral += QStringLiteral("😀");
    EXPECT_EQ(FeedbackRequest::length(astral), 3000);
    QString pairs;
    for (int i = 0; i < 3000; ++i)
        pairs += QStringLiteral("e\u0301"); // e and a combining acute: two scalars
    EXPECT_EQ(FeedbackRequest::length(pairs), 6000);
}

TEST(FeedbackRequestTest, ClipKeepsWholeCharacters) {
    EXPECT_EQ(FeedbackRequest::clip(QStringLiteral("abcd🇯🇵"), 5), QStringLiteral("abcd"));
    EXPECT_EQ(FeedbackRequest::clip(QStringLiteral("abcd🇯🇵"), 6), QStringLiteral("abcd🇯🇵"));
    EXPECT_EQ(FeedbackRequest::clip(QStringLiteral("abc"), 0), QString());
}

TEST(FeedbackRequestTest, TheBudgetLoopEndsWithinTheLimitWithAPrefix) {
    const QString quotes(5000, QChar('"'));  // six bytes each when escaped
    const QString controls(5000, QChar(1)); // "\u0001": six bytes each
    QString han;
    for (int i = 0; i < 5000; ++i)
        han += QChar(0x4E00 + i % 200); // three bytes each
    QString emoji;
    for (int i = 0; i < 2500; ++i)
        emoji += QStringLiteral("👍🏽"); // two scalars, eight bytes each
    for (const QString& message : {quotes, controls, han, emoji}) {
        const QByteArray body = FeedbackRequest::body(message, QString(), info());
        EXPECT_LE(body.size(), FeedbackRequest::kMaxBody);
        const QString sent = messageOf(body);
        EXPECT_FALSE(sent.isEmpty());
        EXPECT_TRUE(message.startsWith(sent));
        EXPECT_EQ(Text::prefixCharacters(message, Text::characterCount(sent)), sent) << "cut mid-character";
    }
}

TEST(FeedbackRequestTest, ReplyAddresses) {
    const QString label63(63, QChar('a'));
    const QString longLocal = QString(254 - 11, QChar('x')) + "@example.de"; // 254 units
    const struct {
        QString email;
        bool accepted;
    } cases[] = {
        {"", true},
        {"me@example.com", true},
        {"o'neil+tag@mail.example.org", true},
        {QStringLiteral("user@例子.测试"), true},
        {QStringLiteral("user@пример.рф"), true},
        {QStringLiteral("user@خادم.مثال"), true},
        {longLocal, true},
        {"x" + longLocal, false}, // 255 units
        {"me@example-.com", false},
        {"me@-example.com", false},
        {"me@example", false},
        {QStringLiteral("me@exa\u202Emple.com"), false},
        {QStringLiteral("me@exa\u0007mple.com"), false},
        {QStringLiteral("mé@example.com"), false},
        {"me@example.com\nx@y.z", false},
    };
    for (const auto& c : cases) {
        const QString normalised = FeedbackFormModel::normalisedEmail(c.email);
        EXPECT_EQ(FeedbackFormModel::emailAccepted(normalised), c.accepted) << c.email.toStdString();
    }
    EXPECT_EQ(FeedbackFormModel::normalisedEmail("  Me@Example.COM \n"), "me@example.com");
    EXPECT_EQ(FeedbackFormModel::normalisedEmail("    "), "");
}

} // namespace
