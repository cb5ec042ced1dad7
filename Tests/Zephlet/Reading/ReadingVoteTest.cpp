/*
 * Checks how several readings of one text are reduced to a single answer, and how code-like tokens
 * are masked beforehand. Readings are compared through normalised keys; when no key wins, edit
 * distances may still single out one central reading, within limits that protect numbers,
 * negations and short words. Masking turns each token into ◆, so readings that disagree only
 * inside a token get equal keys and agree in the vote. The limit for the near pick comes from an
 * environment variable read once per process, which is why switching it off is tested in a child.
 */
#include "Zephlet/Reading/ReadingVote.h"

#include <gtest/gtest.h>

#include "Support/ChildScenario.h"
#include "Support/QtPrinters.h"
#include "Zephlet/Reading/PasteTokens.h"
#include "Zephlet/Text/Text.h"

namespace {

using namespace ReadingText;

QString u(const char* text) { return QString::fromUtf8(text); }
// Splits into characters as a reader sees them, not code units, so the distances below count an
// emoji with its skin tone as one.
QStringList chars(const char* text) { return Text::characters(u(text)); }

TEST(ReadingVoteTest, ComparisonFormsAndKeys) {
    struct Case {
        const char* text;
        const char* meaning;
        const char* key;
    };
    // Both forms fold lookalikes and collapse blanks: in "I|l  ×2" the first three characters
    // become l and × becomes x. The key also drops blanks next to Han or Hangul, so "你 好 world"
    // keeps its blanks in the meaning but has the key "你好world".
    const QList<Case> cases = {
        {"I|l  ×2", "lll x2", "lll x2"},
        {"“Hi”", "\"Hi\"", "\"Hi\""},
        {"‘it’s’", "'it's'", "'it's'"},
        {"  a \t b\n", "a b", "a b"},
        {"你 好 world", "你 好 world", "你好world"},
        {"한 글 text", "한 글 text", "한글text"},
        {"ㄱ x", "ㄱ x", "ㄱx"}, // compatibility jamo is Hangul too
        {"a b", "a b", "a b"},
        {"   ", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(meaning(u(c.text)), u(c.meaning)) << c.text;
        EXPECT_EQ(voteKey(u(c.text)), u(c.key)) << c.text;
    }
}

TEST(ReadingVoteTest, EditDistance) {
    EXPECT_EQ(editDistance({}, chars("abc")), 3);
    EXPECT_EQ(editDistance(chars("abc"), {}), 3);
    // Two replacements (k to s, e to i) and one added g.
    EXPECT_EQ(editDistance(chars("kitten"), chars("sitting")), 3);
    EXPECT_EQ(editDistance(chars("你好"), chars("你们好")), 1);
    EXPECT_EQ(editDistance(chars("👍🏽a"), chars("a")), 1); // one character, several scalars
}

TEST(ReadingVoteTest, Votes) {
    struct Case {
        const char* what;
        QStringList texts;
        bool near;
        VoteKind kind;
        const char* text;
    };
    const QList<Case> cases = {
        {"none", {}, true, VoteKind::split, ""},
        {"all equal", {"abc", "abc", "abc"}, true, VoteKind::unanimous, "abc"},
        {"equal keys, first wins", {"I am", "l am"}, true, VoteKind::unanimous, "I am"},
        {"two of three", {"abc", "abc", "abd"}, true, VoteKind::majority, "abc"},
        {"a later majority", {"abd", "abc", "abc"}, true, VoteKind::majority, "abc"},
        {"two apart", {"abc", "abd"}, true, VoteKind::split, "abc"},
        {"the near pick",
         {"Hello wonderful world", "Hello wonderfull world", "Hallo wonderful world"},
         true,
         VoteKind::near,
         "Hello wonderful world"},
        {"the near pick not allowed",
         {"Hello wonderful world", "Hello wonderfull world", "Hallo wonderful world"},
         false,
         VoteKind::split,
         "Hello wonderful world"},
        {"half is no majority", {"abc", "abc", "xyz", "uvw"}, false, VoteKind::split, "abc"},
    };
    for (const Case& c : cases) {
        const Vote v = vote(c.texts, c.near);
        EXPECT_EQ(v.kind, c.kind) << c.what;
        EXPECT_EQ(v.text, u(c.text)) << c.what;
    }
    // No readings count as consistent, so a caller that needs at least one has to check for that
    // itself.
    EXPECT_TRUE(allConsistent({}));
    EXPECT_TRUE(allConsistent({"你 好", "你好", "你好 "}));
    EXPECT_FALSE(allConsistent({"abc", "abd"}));
}

TEST(ReadingVoteTest, NearSafe) {
    struct Case {
        const char* a;
        const char* b;
        bool safe;
    };
    // A small distance is not enough. Losing 不 reverses a sentence, and one changed letter turns
    // "cat" into "car", so such pairs are refused even though they differ by a single character.
    // Beside a number, letters may change within a longer word ("minutes" to "rninutes"), but a
    // new blank or mark may not appear there.
    const QList<Case> cases = {
        {"Hello wonderful world", "Hello wonderfull world", true},
        {"Room 12 is free", "Room 13 is free", false}, // a digit
        {"我不去", "我去", false},                     // a negation
        {"the cat sat", "the car sat", false},        // a short word becomes another
        {"the cat sat", "the ca sat", false},
        {"Code ◆ here now", "Code ◇ here now", false}, // the placeholder
        {"Total 12kg today", "Total 12 kg today", false},           // a blank added after a number
        {"Total 12minutes today", "Total 12rninutes today", true},  // only letters change next to it
        {"Total 12minutes today", "Total 12.minutes today", false}, // a mark next to the number
        {"Total 12kg today", "Total 12kq today", false},            // "kg" is a short word
        {"这是一个很长的句子", "这是一个很长的句了", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearSafe(chars(c.a), chars(c.b)), c.safe) << c.a << " / " << c.b;
}

// The pick is the reading with the smallest total distance to the others, and it must be the only
// one. In the tie below, adding l, s or both to the same sentence gives all four readings a total
// of 1 + 1 + 2 = 4, so none is chosen.
TEST(ReadingVoteTest, NearPickNeedsThreeReadingsOneCentreAndLength) {
    // Two readings, however close: nothing.
    EXPECT_EQ(nearPick({"Hello wonderful world", "Hello wonderfull world"}, 1), std::nullopt);
    // A tie for the smallest total.
    EXPECT_EQ(nearPick({"Hello wonderful world", "Hello wonderfull world", "Hello wonderful worlds",
                        "Hello wonderfull worlds"},
                       1),
              std::nullopt);
    // Nine Latin characters are too few; ten are enough.
    EXPECT_EQ(nearPick({"abcdefghi", "abcdefghx", "abcdefgyi"}, 1), std::nullopt);
    // The first reading is 1 away from each of the others, total 2; those two are 2 apart, so
    // their totals are 3.
    EXPECT_EQ(nearPick({"abcdefghij", "abcdefghix", "abcdefghyj"}, 1), QString("abcdefghij"));
    // Six CJK characters are enough; five are not.
    EXPECT_EQ(nearPick({u("今天天气很好"), u("今天天气很妤"), u("今夭天气很好")}, 1), u("今天天气很好"));
    EXPECT_EQ(nearPick({u("天气很好啊"), u("天气很妤啊"), u("夭气很好啊")}, 1), std::nullopt);
    // The nearest other reading must be within the limit, and differ at all.
    const QStringList twoOff = {"Hello wonderful world", "Hello wonderfull worldd", "Hallo wonderfol world"};
    // The first reading is 2 away from both others, total 4, against 6 for each of them. It is the
    // clear centre, but its nearest neighbour at distance 2 passes only with a limit of 2.
    EXPECT_EQ(nearPick(twoOff, 1), std::nullopt);
    EXPECT_EQ(nearPick(twoOff, 2), QString("Hello wonderful world"));
    // A limit of 0 or less switches it off.
    const QStringList close = {"Hello wonderful world", "Hello wonderfull world", "Hallo wonderful world"};
    EXPECT_EQ(nearPick(close, 0), std::nullopt);
    EXPECT_EQ(nearPick(close, -3), std::nullopt);
}

TEST(ReadingVoteTest, NearLimitFromTheVariable) {
    struct Case {
        std::optional<QByteArray> value;
        int limit;
    };
    // The whole value must be an integer that fits, with an optional sign; anything else falls
    // back to 1, including a leading blank, "2x" and a number too large. A negative value is kept
    // as it is, and nearPick treats it as off.
    const QList<Case> cases = {
        {std::nullopt, 1}, {QByteArray(""), 1},   {QByteArray("0"), 0},   {QByteArray("3"), 3},
        {QByteArray("+2"), 2}, {QByteArray("-1"), -1}, {QByteArray(" 2"), 1}, {QByteArray("2x"), 1},
        {QByteArray("-"), 1},  {QByteArray("1.5"), 1}, {QByteArray("99999999999999999999999"), 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nearLimitFrom(c.value), c.limit) << c.value.value_or("(unset)").constData();
}

// Under the default limit of 1 these three readings give a near pick, as the Votes table shows.
// With the parent's "0" both calls must be split; reading the variable again after it becomes "1"
// would make the second one near and return 1.
ZL_CHILD_SCENARIO(nearPickSwitchedOff) {
    const Vote v = vote({"Hello wonderful world", "Hello wonderfull world", "Hallo wonderful world"}, true);
    qputenv("ZL_F3A_NEAR", "1"); // read once: later changes are not seen
    const Vote again = vote({"Hello wonderful world", "Hello wonderfull world", "Hallo wonderful world"}, true);
    return v.kind == VoteKind::split && again.kind == VoteKind::split && v.text == "Hello wonderful world" ? 20 : 1;
}

TEST(ReadingVoteTest, TheVariableSwitchesTheNearPickOffForTheProcess) {
    const bool wasSet = qEnvironmentVariableIsSet("ZL_F3A_NEAR");
    const QByteArray saved = qgetenv("ZL_F3A_NEAR");
    qputenv("ZL_F3A_NEAR", "0");
    EXPECT_EQ(ChildScenario::run("nearPickSwitchedOff"), 20);
    // Puts an unset variable back as unset, not as an empty one, so later tests and children start
    // from the same environment.
    if (wasSet) qputenv("ZL_F3A_NEAR", saved);
    else qunsetenv("ZL_F3A_NEAR");
}

TEST(PasteTokensTest, Ranges) {
    struct Case {
        const char* text;
        QStringList tokens;
    };
    // A token mixes letters and digits and holds at least one easily confused character, such as
    // O, 0, l or 1. It takes in the ASCII punctuation attached to it, so "(X1O2)" keeps its
    // brackets, while a blank or a non-ASCII character ends it.
    const QList<Case> cases = {
        {"Code: AB1O-22 ok", {"AB1O-22"}},
        {"see (X1O2) now", {"(X1O2)"}},
        {"id=A1l9, then", {"id=A1l9,"}}, // ASCII punctuation after a token goes with it
        {"2nd 10th 10:30pm", {}},        // ordinals and times
        {"ABCD 1234", {}},               // letters or digits alone
        {"AB23 CD45", {}},               // no confusable character
        {"x1 和 y0", {"x1", "y0"}},
        {"user@h0st.io", {"user@h0st.io"}},
        {"--K1O--", {"--K1O--"}},
        {"«A1O»", {"A1O"}}, // guillemets are not ASCII
    };
    for (const Case& c : cases) {
        const QString text = u(c.text);
        QStringList found;
        for (const Text::Range& r : pasteTokenRanges(text))
            found.append(Text::substring(text, r));
        EXPECT_EQ(found, c.tokens) << c.text;
    }
}

TEST(PasteTokensTest, NeighbouringTokensNeverOverlap) {
    // The second token's leading bracket is the first token's trailing
    // punctuation already; it is not taken twice.
    const QString text = "A1O-(B1O)";
    const QList<Text::Range> ranges = pasteTokenRanges(text);
    ASSERT_EQ(ranges.size(), 2);
    // Ranges may touch but not overlap: the first covers "A1O-(" and the second "B1O)". Together
    // they cover the whole text, so masking leaves two diamonds with nothing between them.
    EXPECT_LE(ranges[0].end(), ranges[1].location);
    EXPECT_EQ(maskPasteTokens(text), u("◆◆"));
}

// Masking replaces the whole token, attached punctuation included, with one ◆ and leaves the rest
// alone. In the last check AB1O-22, ABlO-22 and AB10-22 all become "ID ◆", which makes the vote
// unanimous.
TEST(PasteTokensTest, MaskingAndCounting) {
    EXPECT_EQ(maskPasteTokens("Code: AB1O-22 ok"), u("Code: ◆ ok"));
    EXPECT_EQ(placeholderCount(maskPasteTokens("Code: AB1O-22 ok")), 1);
    EXPECT_EQ(maskPasteTokens(u("a1O 和 b0l")), u("◆ 和 ◆"));
    EXPECT_EQ(maskPasteTokens("nothing here"), QString("nothing here"));
    EXPECT_EQ(placeholderCount(u("◆ and ◆◆")), 3);
    EXPECT_EQ(placeholderCount(u("◆\u0301")), 0); // a marked diamond is another character
    // Readings that differ only inside a token vote as one.
    EXPECT_EQ(vote({maskPasteTokens("ID AB1O-22"), maskPasteTokens("ID ABlO-22"), maskPasteTokens("ID AB10-22")},
                   false)
                  .kind,
              VoteKind::unanimous);
}

// A time needs its suffix: "10:30pm" passes and "10:30" does not. A part of letters alone, like
// "Mon", may stand before an ordinal, but a part mixing letters and digits, like "a1" or "x9",
// refuses the whole text. Empty text and bare punctuation are refused too.
TEST(PasteTokensTest, OrdinalOrTime) {
    for (const char* yes : {"21st", "9AM", "10:30pm", "Mon-21st", "3rd", "10.30.15am", "7p.m", "2/22nd"})
        EXPECT_TRUE(isOrdinalOrTime(yes)) << yes;
    for (const char* no : {"10:30", "a1-21st", "", "--", "21st-x9", "1st2"})
        EXPECT_FALSE(isOrdinalOrTime(no)) << no;
}

} // namespace
