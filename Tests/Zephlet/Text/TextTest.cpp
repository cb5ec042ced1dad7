/*
 * Checks text handling by visible characters, while offsets and lengths stay in the UTF-16 units
 * QString uses. The first tests compare grapheme, UTF-16 and scalar counts and cut strings at
 * grapheme borders; the later ones cover the shared pattern cache and the removal of control
 * characters.
 */
#include "Zephlet/Text/Text.h"

#include <gtest/gtest.h>

#include "Zephlet/Text/RegexCache.h"

TEST(TextTest, CharactersAreGraphemeClusters) {
    struct Case {
        QString text;
        qsizetype characters;
        qsizetype utf16;
        qsizetype scalars;
    };
    // Rows read graphemes, UTF-16 units, scalars. The family is three emoji of two units each plus
    // two joiners of one unit: 3 * 2 + 2 = 8 units and 3 + 2 = 5 scalars, yet one character.
    const QList<Case> cases = {
        {QString(), 0, 0, 0},
        {QStringLiteral("abc"), 3, 3, 3},
        {QStringLiteral("中文"), 2, 2, 2},
        {QStringLiteral("e\u0301"), 1, 2, 2},               // combining accent
        {QString::fromUtf8("👍🏽"), 1, 4, 2},           // emoji with skin tone
        {QString::fromUtf8("👨‍👩‍👧"), 1, 8, 5}, // ZWJ family
        {QString::fromUtf8("🇯🇵"), 1, 4, 2},                 // flag
        {QStringLiteral("\r\n"), 1, 2, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text::characterCount(c.text), c.characters) << c.text.toStdString();
        EXPECT_EQ(c.text.size(), c.utf16);
        EXPECT_EQ(Text::scalarCount(c.text), c.scalars);
        EXPECT_EQ(Text::scalars(c.text).size(), c.scalars);
        EXPECT_EQ(Text::characters(c.text).join(QString()), c.text);
    }
}

TEST(TextTest, RangesAndPrefixesAreUtf16) {
    const QString text = QString::fromUtf8("a👍🏽b");
    const auto ranges = Text::characterRanges(text);
    ASSERT_EQ(ranges.size(), 3);
    EXPECT_EQ(ranges[1], (Text::Range{1, 4}));
    EXPECT_EQ(Text::prefixCharacters(text, 2), QString::fromUtf8("a👍🏽"));
    EXPECT_EQ(Text::prefixCharacters(text, 99), text);
    // The letter takes one unit and the emoji four, so the last letter starts at 5; a length past
    // the end is cut to what is there.
    EXPECT_EQ(Text::substring(text, {5, 100}), QStringLiteral("b"));
    EXPECT_TRUE((Text::Range{2, 3}).intersects({4, 1}));
    // Ranges are half open: {2, 3} stops before 5, so a range starting at 5 touches it without
    // intersecting.
    EXPECT_FALSE((Text::Range{2, 3}).intersects({5, 1}));
}

TEST(TextTest, UnpairedSurrogateIsReplacementScalar) {
    QString broken;
    broken.append(QChar(0xD83D));
    broken.append(QLatin1Char('x'));
    EXPECT_EQ(Text::scalars(broken), (QList<char32_t>{0xFFFD, 'x'}));
}

TEST(RegexCacheTest, PatternsFollowUnicodeAndAreShared) {
    const auto digits = RegexCache::get(QStringLiteral("^\\d+$"));
    EXPECT_TRUE(digits.match(QStringLiteral("٣٤")).hasMatch()); // Arabic-Indic digits
    EXPECT_TRUE(RegexCache::get(QStringLiteral("^\\w+$")).match(QStringLiteral("日本語")).hasMatch());
    EXPECT_TRUE(RegexCache::get(QStringLiteral("\\bété\\b")).match(QStringLiteral("un été chaud")).hasMatch());
    EXPECT_TRUE(RegexCache::get(QStringLiteral("straße"), QRegularExpression::CaseInsensitiveOption)
                    .match(QStringLiteral("STRAßE"))
                    .hasMatch());
    // Compared as a difference, because the cache is shared and the calls above have already
    // filled it.
    const qsizetype before = RegexCache::size();
    RegexCache::get(QStringLiteral("^\\d+$"));
    EXPECT_EQ(RegexCache::size(), before);
}

TEST(TextTest, WithoutControlsKeepsLinesAndTabs) {
    struct Case {
        QString in;
        QString out;
    };
    // Of the escape sequence just the control character goes and its printable rest stays. CR LF
    // becomes one line feed, not two.
    const Case cases[] = {
        {QStringLiteral("plain"), QStringLiteral("plain")},
        {QStringLiteral("a\tb\nc"), QStringLiteral("a\tb\nc")},
        {QStringLiteral("a\r\nb\rc"), QStringLiteral("a\nb\nc")},
        {QStringLiteral("\u001B[2Jx\u0000y\u007F\u0085\u009B"), QStringLiteral("[2Jxy")},
        {QStringLiteral("emoji \U0001F468\u200D\U0001F469 \u202Egone"),
         QStringLiteral("emoji \U0001F468\u200D\U0001F469 gone")},
        {QStringLiteral("\r"), QStringLiteral("\n")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Text::withoutControls(c.in), c.out);
}
