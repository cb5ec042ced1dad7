/*
 * Checks how stray symbols are told from real text, from one word up to several lines. Single
 * words get a verdict from emojiJunk and isPercentJunk, while junkConsensus compares two readings
 * of a line and returns the text they share once junk words are set aside. The other tests cover
 * symbols glued to a line's start, a reading whose letters turned into symbols, and the cleaning
 * of a whole text. Inputs are plain strings and the tests share no state, so a failing row stands
 * for one input and one rule.
 */
#include "Zephlet/Reading/JunkJudgement.h"

#include <gtest/gtest.h>

#include "Support/QtPrinters.h"

namespace {

using namespace ReadingText;

QString u(const char* text) { return QString::fromUtf8(text); }

TEST(JunkJudgementTest, WordVerdicts) {
    struct Case {
        const char* word;
        // Context for the verdict: "»" is weak in "next »", but no junk where the same line also
        // holds "«".
        const char* line;
        JunkKind kind;
    };
    // Neighbouring rows mark where a rule stops: "•1" is junk and "•12" is not, "•-*" is junk and
    // five bullets are not. A lone "x" gets a verdict of its own, while "I", "a" and "A" stay
    // words.
    const QList<Case> cases = {
        {"•", "• item", JunkKind::strong},
        {"•12", "", JunkKind::no}, // two numbers: a list number
        {"•1", "", JunkKind::strong},
        {"※1", "", JunkKind::no}, // a footnote mark
        {"※", "", JunkKind::strong},
        {"•a", "", JunkKind::no},
        {"•••••", "", JunkKind::no}, // five characters: a rule
        {"•-*", "", JunkKind::strong},
        {"»", "next »", JunkKind::weak},
        {"»", "« back | next »", JunkKind::no},
        {"☆", "", JunkKind::weak},
        {"*", "", JunkKind::weak},
        {".", "", JunkKind::weak},
        {"x", "", JunkKind::edgeLetter},
        {"I", "", JunkKind::no},
        {"a", "", JunkKind::no},
        {"A", "", JunkKind::no},
        {"é", "", JunkKind::no},
        {"ab%", "", JunkKind::strong},
        {"5%", "", JunkKind::no},
        {"我", "", JunkKind::no}, // a one-character Chinese word is text
        {"好", "", JunkKind::no},
        {"@me", "", JunkKind::no},
        {"◆", "", JunkKind::no},
        {"•◆", "", JunkKind::no},
        {"一", "", JunkKind::no},
    };
    for (const Case& c : cases)
        EXPECT_EQ(emojiJunk(u(c.word), u(c.line)), c.kind) << c.word << " in " << c.line;
    // Four symbols come out weak in the table, so a fifth added to the set fails here until it
    // gets a row too.
    EXPECT_EQ(weakJunkSymbols().size(), 4);
}

TEST(JunkJudgementTest, PercentTokens) {
    for (const char* yes : {"ab%", "xy%", "lx%"})
        EXPECT_TRUE(isPercentJunk(yes)) << yes;
    // Each row breaks the pattern of two lower-case letters and an ASCII percent sign, except
    // "lo%" and "io%": these fit it but are refused, as both look like a misread "10%".
    for (const char* no : {"lo%", "Ab%", "abc%", "a%", "a1%", "ab", "io%", "ab％"})
        EXPECT_FALSE(isPercentJunk(u(no))) << no;
}

TEST(JunkJudgementTest, ConsensusOfTwoPasses) {
    struct Case {
        const char* what;
        const char* a;
        const char* b;
        // Lets weak symbols and differing lone letters be set aside as well; strong ones go
        // without it.
        bool allowWeak;
        // Empty means no consensus, which is also the answer when the passes already agree and
        // there is nothing to settle.
        std::optional<QString> common;
    };
    // A lone letter goes only against a partner at the same place: "x" against "v" or "*" leaves
    // "Buy now today", but "x" against nothing or against "Go" gives no result. What remains must
    // be long enough, so "Go up" is refused, and three junk words are too many.
    const QList<Case> cases = {
        {"a strong bullet", "• Buy now today", "Buy now today", false, QString("Buy now today")},
        {"a strong bullet, weak allowed", "• Buy now today", "Buy now today", true, QString("Buy now today")},
        {"either side", "Buy now today", "Buy now today ※", false, QString("Buy now today")},
        {"a weak star", "* Buy now today", "Buy now today", false, std::nullopt},
        {"a weak star, allowed", "* Buy now today", "Buy now today", true, QString("Buy now today")},
        {"numbers differ", "Pay 15 now", "Pay 16 now", true, std::nullopt},
        {"equal passes", "Buy now today", "Buy now today", true, std::nullopt},
        {"equal by meaning", "I said so", "l said so", true, std::nullopt},
        {"an empty pass", "", "Buy now today", true, std::nullopt},
        {"too little in common", "• Go up", "Go up", true, std::nullopt},
        {"a lone x without a partner", "x Buy now today", "Buy now today", true, std::nullopt},
        {"two different lone letters", "x Buy now today", "v Buy now today", true, QString("Buy now today")},
        {"two different lone letters, weak not allowed", "x Buy now today", "v Buy now today", false, std::nullopt},
        {"a lone letter against a star", "x Buy now today", "* Buy now today", true, QString("Buy now today")},
        {"a lone letter against a word", "x Buy now today", "Go Buy now today", true, std::nullopt},
        {"upper-case letters are words", "X Buy now today", "V Buy now today", true, std::nullopt},
        {"a lone letter inside the line", "Buy x now today", "Buy now today", true, std::nullopt},
        {"the last word", "Buy now today x", "Buy now today v", true, QString("Buy now today")},
        {"three junk words", "• • • Buy now today and more", "Buy now today and more", true, std::nullopt},
        {"percent on both sides", "Buy now today ab%", "Buy now today cd%", true, std::nullopt},
        {"a Chinese word is no junk", "我 Buy now today", "Buy now today", true, std::nullopt},
        {"as pass A wrote them", "• I said so now", "l said so now", true, QString("I said so now")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(junkConsensus(u(c.a), u(c.b), c.allowWeak), c.common) << c.what;
}

TEST(JunkJudgementTest, LeadingJunk) {
    struct Case {
        const char* text;
        const char* stripped;
    };
    // Only symbols standing directly before a letter go, however many there are: "[||Hello" loses
    // all three.
    const QList<Case> cases = {
        {"• Hello", "• Hello"}, // a blank stands between: left to the junk words
        {"•Hello", "Hello"},
        {"(+Hello", "Hello"},
        {"[||Hello world", "Hello world"},
        {"¦你好", "你好"},
        {"+1", "+1"},       // before a digit, not a letter
        {"+A1O4 ok", "+A1O4 ok"}, // a paste token at the start
        {"Hello", "Hello"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stripLeadingJunk(u(c.text)), u(c.stripped)) << c.text;
}

// The first argument is the reading under suspicion, the second the one that may show what it
// lost. A single digit or Chinese character in the first is enough to clear it.
TEST(JunkJudgementTest, LostToSymbols) {
    EXPECT_TRUE(lostToSymbols("* • ~", "Hello"));
    EXPECT_FALSE(lostToSymbols("* • ~", "Hi!"));   // two letters only
    EXPECT_FALSE(lostToSymbols("* 1 ~", "Hello")); // a number kept
    EXPECT_FALSE(lostToSymbols(u("好"), "Hello"));
    EXPECT_TRUE(lostToSymbols("", u("你好吗")));
}

TEST(JunkJudgementTest, StraySymbolsGoRealTextStays) {
    struct Case {
        const char* text;
        const char* cleaned;
    };
    // Removed words take their spare blanks along, but line breaks stay. Position matters as well:
    // in "a | b |" the bar between two words is kept and the one at the end goes.
    const QList<Case> cases = {
        {"※ Note ** here /", "Note here"},
        {"***", "***"},
        {"@name", "@name"},
        {"**bold**", "bold"},
        {"***bold***", "***bold***"}, // runs of three are meant
        {"_x_ • y", "x y"},
        {"•• ※※", ""},
        {"好", "好"},       // a short Chinese line
        {"你好 ※", "你好"},
        {"12 34", "12 34"}, // numbers
        {"@john_doe_ hi", "@john_doe_ hi"},
        {"see ◆ here", "see ◆ here"},
        {"a | b |", "a | b"},
        {"first •\n※ second", "first\nsecond"},
        {"50% off ab%", "50% off"},
        {"→ ok", "→ ok"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutStraySymbols(u(c.text)), u(c.cleaned)) << c.text;
}

} // namespace
