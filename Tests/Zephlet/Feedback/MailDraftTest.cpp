/*
 * Checks how a mailto draft is put together: body() sets the header lines before the message and
 * joins lines with CR LF, encoded() percent-encodes the result, and make() appends it to the
 * address prefix and shortens the message when the URL grows past its limit. The size tests
 * rebuild URLs from the same pieces.
 */
#include "Zephlet/Feedback/MailDraft.h"

#include <QUrl>

#include <gtest/gtest.h>

#include "Zephlet/Text/Text.h"

namespace {

const MailDraft::Header kHeader{"1.0", "7", "Debian GNU/Linux 13 (trixie), kernel 6.12"};
// The first two header values share the Version line. An empty line follows this head, which is
// the leading \r\n in the cases below.
const QString kHead = "Version: 1.0 (7)\r\nEdition: Website\r\nSystem: Debian GNU/Linux 13 (trixie), kernel 6.12\r\n";

TEST(MailDraftTest, BodyLinesAreJoinedByCrLf) {
    // CR LF counts as one break, so the two in the third row stay two. In the last row a lone CR,
    // U+2028, U+0085, vertical tab, form feed and U+2029 each become one CR LF.
    const struct {
        QString message;
        QString after;
    } cases[] = {
        {"", "\r\n"},
        {"a\nb", "\r\na\r\nb"},
        {"a\r\n\r\nb\n", "\r\na\r\n\r\nb\r\n"},
        {QStringLiteral("a\rb\u2028c\u0085d\u000Be\u000Cf\u2029"), "\r\na\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MailDraft::body(kHeader, c.message), kHead + c.after) << c.message.toStdString();
}

TEST(MailDraftTest, EncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(MailDraft::encoded(QStringLiteral("Az09-._~ /?&=\r\n")), "Az09-._~%20%2F%3F%26%3D%0D%0A");
    // One character, three UTF-8 bytes, so nine characters in the URL.
    EXPECT_EQ(MailDraft::encoded(QStringLiteral("中")), "%E4%B8%AD");
    EXPECT_EQ(MailDraft::encoded(QString(QChar(0))), "%00");
    // The address the desktop gets decodes back to the body.
    const MailDraft::Draft draft = MailDraft::make(MailDraft::mailtoPrefix("help@zephlet.app"), kHeader, "a & b\n");
    // Strict mode refuses characters that should have been encoded, where the tolerant default
    // would repair them.
    const QUrl url(draft.url, QUrl::StrictMode);
    ASSERT_TRUE(url.isValid());
    EXPECT_EQ(url.scheme(), "mailto");
    EXPECT_TRUE(url.query(QUrl::FullyDecoded).endsWith("body=" + kHead + "\r\na & b\r\n"));
}

// The message of `count` characters whose draft is exactly `size`
// characters long: the rest of the length in ASCII letters.
QString messageForURL(const QString& prefix, qsizetype size) {
    // Length of a draft with an empty message. Each m encodes as itself and adds one, so size -
    // fixed of them reach size exactly.
    const qsizetype fixed = (prefix + MailDraft::encoded(MailDraft::body(kHeader, QString()))).size();
    return QString(size - fixed, QChar('m'));
}

TEST(MailDraftTest, DraftsOverTheLimitAreShortenedAtCharacters) {
    const QString prefix = MailDraft::mailtoPrefix("help@zephlet.app");
    const QString exact = messageForURL(prefix, MailDraft::kMaxURL);
    const MailDraft::Draft kept = MailDraft::make(prefix, kHeader, exact);
    EXPECT_FALSE(kept.shortened);
    EXPECT_EQ(kept.url.size(), 7000);
    const MailDraft::Draft cut = MailDraft::make(prefix, kHeader, exact + "m");
    EXPECT_TRUE(cut.shortened);
    EXPECT_LE(cut.url.size(), 7000);

    // Characters of many scalars and bytes: never split, and the longest
    // prefix that fits.
    QString heavy;
    // A family emoji is 25 UTF-8 bytes, so 75 characters encoded; 200 of them alone make 15,000,
    // far over the limit.
    for (int i = 0; i < 400; ++i)
        heavy += i % 2 ? QStringLiteral("👩‍👩‍👧‍👦") : QStringLiteral("é̃");
    const MailDraft::Draft draft = MailDraft::make(prefix, kHeader, heavy);
    ASSERT_TRUE(draft.shortened);
    const QString body = QUrl(draft.url).query(QUrl::FullyDecoded).section("body=", 1);
    // Skips the head and the empty line's two characters, then takes the text up to the ellipsis
    // that starts the note.
    const QString kept2 = body.mid(kHead.size() + 2).section(QStringLiteral("…"), 0, 0);
    const qsizetype count = Text::characterCount(kept2);
    EXPECT_EQ(Text::prefixCharacters(heavy, count), kept2);
    EXPECT_GT(count, 0);
    const QString note = body.section(QStringLiteral("…"), 1);
    EXPECT_GT((prefix + MailDraft::encoded(MailDraft::body(kHeader, Text::prefixCharacters(heavy, count + 1) +
                                                                           QStringLiteral("…") + note)))
                  .size(),
              7000)
        << "one more character would not fit";
}

} // namespace
