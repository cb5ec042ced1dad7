/*
 * Checks regular expressions fetched by pattern and options against the Unicode notions of white
 * space, digits, case and line ends, plus the two text helpers that go with them. Patterns run on
 * text that has first gone through matchable(), which swaps unpaired surrogates for U+FFFD. That
 * swap keeps the length, so a match position found in the cleaned text also holds in the text it
 * came from.
 */
#include "Zephlet/Text/PlatformRegex.h"

#include <gtest/gtest.h>

namespace {

// The line option is on by default, so ^ and $ in the patterns below also match at inner line ends
// unless a test passes false.
bool matches(const QString& pattern, const QString& text, bool lines = true, bool caseless = false) {
    return PlatformRegex::get(pattern, lines, caseless).match(PlatformRegex::matchable(text)).hasMatch();
}

// Code points above U+FFFF need two UTF-16 units, so they are split into a high and a low
// surrogate; others fit in one QChar.
QString one(char32_t c) {
    if (!QChar::requiresSurrogates(c)) return QString(QChar(char16_t(c)));
    const QChar pair[2] = {QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c))};
    return QString(pair, 2);
}

} // namespace

TEST(PlatformRegexTest, WhiteSpaceIsTheUnicodeSet) {
    for (char32_t c : {U'\t', U'\v', U'\f', U'\u0085', U'\u00A0', U'\u2002', U'\u2028', U'\u2029', U'\u3000'}) {
        EXPECT_TRUE(matches(u"^\\s$"_qs, one(c))) << std::hex << unsigned(c);
        EXPECT_FALSE(matches(u"^[^\\s]$"_qs, one(c))) << std::hex << unsigned(c);
        EXPECT_TRUE(PlatformRegex::isWhiteSpace(c));
    }
    // Not white space: the Mongolian vowel separator (PCRE2 alone counts
    // it), zero-width space, byte-order mark.
    for (char32_t c : {U'\u180E', U'\u200B', U'\uFEFF'}) {
        EXPECT_FALSE(matches(u"\\s"_qs, one(c))) << std::hex << unsigned(c);
        EXPECT_TRUE(matches(u"^\\S$"_qs, one(c))) << std::hex << unsigned(c);
    }
    // An escaped backslash before "s" stays a backslash and an "s".
    EXPECT_TRUE(matches(u"a\\\\s"_qs, u"a\\s"_qs));
}

TEST(PlatformRegexTest, DigitsCaseAndLines) {
    EXPECT_TRUE(matches(u"^\\d{3}$"_qs, u"١٢٣"_qs)); // Arabic-Indic digits
    EXPECT_TRUE(matches(u"^\\d$"_qs, u"９"_qs));     // full-width nine
    EXPECT_FALSE(matches(u"^[0-9]$"_qs, u"９"_qs));
    EXPECT_TRUE(matches(u"(?i)^strase$"_qs, u"STRAſE"_qs));
    EXPECT_TRUE(matches(u"(?i)^kelvin$"_qs, u"\u212Aelvin"_qs));
    EXPECT_TRUE(matches(u"^σοφία$"_qs, u"ΣΟΦΊΑ"_qs, true, true));
    // ^ and $ at every line end, for every Unicode line terminator.
    for (const QString& sep : {u"\n"_qs, u"\r"_qs, u"\r\n"_qs, u"\u0085"_qs, u"\u2028"_qs, u"\u2029"_qs}) {
        EXPECT_TRUE(matches(u"^b"_qs, u"a"_qs + sep + u"b"_qs));
        EXPECT_TRUE(matches(u"a$"_qs, u"a"_qs + sep + u"b"_qs));
    }
    // Without the line option ^ holds only at the very start, so the b after U+2028 is not found.
    EXPECT_FALSE(matches(u"^b"_qs, u"a\u2028b"_qs, false));
    // A carriage return and line feed are one line end, not two.
    const auto m = PlatformRegex::get(u"$"_qs, true).globalMatch(u"a\r\nb"_qs);
    QList<qsizetype> at;
    for (auto it = m; it.hasNext();)
        at.append(it.next().capturedStart());
    // The units are a at 0, CR at 1, LF at 2 and b at 3. Position 4 is the end of the text; a 2 in
    // the list would mean that $ also matched between CR and LF.
    EXPECT_EQ(at, (QList<qsizetype>{1, 4}));
}

TEST(PlatformRegexTest, MatchableTextKeepsItsRanges) {
    // The emoji takes two units, so the text has 4 units at first and 6 after the two stray
    // surrogates go in.
    QString broken = u"a😀b"_qs;
    broken.insert(1, QChar(0xDC00));
    broken.append(QChar(0xD800));
    const QString fixed = PlatformRegex::matchable(broken);
    EXPECT_EQ(fixed.size(), broken.size());
    EXPECT_EQ(fixed, u"a\uFFFD😀b\uFFFD"_qs);
    EXPECT_TRUE(PlatformRegex::get(u"b"_qs, false).match(fixed).hasMatch());
    EXPECT_EQ(PlatformRegex::matchable(u"fine 😀"_qs), u"fine 😀"_qs);
}

TEST(PlatformRegexTest, TrimmedEnd) {
    EXPECT_EQ(PlatformRegex::trimmedEnd(u" a \n b \u3000\n\t"_qs), u" a \n b"_qs);
    EXPECT_EQ(PlatformRegex::trimmedEnd(u"  "_qs), QString());
    // U+180E is outside the white space set tested above, so the trim stops at it.
    EXPECT_EQ(PlatformRegex::trimmedEnd(u"a\u180E"_qs), u"a\u180E"_qs);
}
