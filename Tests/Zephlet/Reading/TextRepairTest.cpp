/*
 * Checks the small repairs made to recognised text and the yes-or-no questions asked about how a
 * text ends. Most of the tests are tables of an input and its exact result, and many rows expect
 * the text back unchanged, because a repair that acts too eagerly damages correct text. Some
 * repairs need a second witness: fixingOneAsI and strippingTrailingTime compare the text with a
 * seed, another reading of it, and the latter also takes the time shown beside the line, the kind
 * of value sideTime finds.
 */
#include "Zephlet/Reading/TextRepair.h"

#include <gtest/gtest.h>

#include "Support/QtPrinters.h"
#include "Zephlet/Reading/GlyphWords.h"

namespace {

using namespace ReadingText;

// The tables hold Chinese, Korean and curly punctuation as UTF-8 bytes, so texts are decoded
// explicitly before they are compared or measured.
QString u(const char* text) { return QString::fromUtf8(text); }

// One row of the plain before-and-after tables. Equal strings mean that the repair must leave the
// text alone.
struct Pair {
    const char* text;
    const char* repaired;
};

TEST(TextRepairTest, AtSigns) {
    // Blanks around "@" and before a dot go only where a domain results. In "www .example.com" the
    // part after the blank has a label and an ending, while ".com" alone has no label and stays
    // apart.
    const QList<Pair> cases = {
        {"mail me at john @ example.com today", "mail me at john@example.com today"},
        {"john @example.co.uk", "john@example.co.uk"},
        {"visit www .example.com now", "visit www.example.com now"},
        {"visit example .com now", "visit example .com now"}, // a tail needs a label before the ending
        {"see www.site .example.org", "see www.site.example.org"},
        {"5 @ 3", "5 @3"},             // no domain follows: only the blank after "@"
        {"name @ host.c", "name @host.c"}, // a one-letter ending is no domain
        {"end .comma", "end .comma"},  // "comma" is not an ending
        {"plain text", "plain text"},
    };
    for (const Pair& c : cases)
        EXPECT_EQ(tidyAtSigns(u(c.text)), u(c.repaired)) << c.text;
}

TEST(TextRepairTest, PairedQuotes) {
    // A repair needs an odd number of double quotes, so that one is left without its partner, and
    // a single quote ending a word after it. "\"a\" and \"b'" has three and gains a fourth;
    // "\"one' \"two'" has two and stays as it is.
    const QList<Pair> cases = {
        {"He said \"hello' to me", "He said \"hello\" to me"},
        {"He said \"hello'. Then", "He said \"hello\". Then"},
        {"the \"users' list", "the \"users' list"},    // a plural's apostrophe at the word's end
        {"the \"users'. list", "the \"users\". list"}, // a period follows: repaired
        {"\"a\" and \"b'", "\"a\" and \"b\""},
        {"\"a\" and \"'", "\"a\" and \"'"},            // nothing between the quotes
        {"\"one' \"two'", "\"one' \"two'"},            // an even count is never touched
        {"say \"it's' now", "say \"it's' now"},        // another quote inside
        {"code \"A1O' here", "code \"A1O' here"},      // inside a paste token
        {"说\"好' 吧", "说\"好' 吧"},                  // a CJK character ends the word
        {"no quotes", "no quotes"},
    };
    for (const Pair& c : cases)
        EXPECT_EQ(pairedQuotes(u(c.text)), u(c.repaired)) << c.text;
}

TEST(TextRepairTest, OneAsI) {
    struct Case {
        const char* text;
        const char* seed;
        const char* fixed;
    };
    // The "1" changes only when the seed has "I" in the same place and the words around it agree.
    // Curly and straight apostrophes count as equal there, and the text keeps its own: "don’t"
    // stays curly although the seed has "don't".
    const QList<Case> cases = {
        {"1 think so", "I think so", "I think so"},
        {"Yes. 1 don’t know", "Yes. I don't know", "Yes. I don’t know"},
        {"Well, 1 was there", "Well, I was there", "Well, I was there"},
        {"1 think so", "1 think so", "1 think so"},           // the seed reads 1 too
        {"1 think so 2", "I think so 2", "1 think so 2"},     // another word holds a digit
        {"Room 1 was free", "Room I was free", "Room 1 was free"}, // after a word ending in a letter
        {"1 table here", "I table here", "1 table here"},     // not a word that follows I
        {"1 think so", "I thought so", "1 think so"},         // the next words differ
        {"1 think", "I think so", "1 think"},                 // word counts differ
        {"ok 1", "ok I", "ok 1"},                             // no next word
    };
    for (const Case& c : cases)
        EXPECT_EQ(fixingOneAsI(u(c.text), u(c.seed)), u(c.fixed)) << c.text << " / " << c.seed;
    // Pins the size of the word list that decides which next words allow the change, so adding or
    // removing a word has to be done here too.
    EXPECT_EQ(wordsAfterI().size(), 41);
}

TEST(TextRepairTest, SpacesNextToCJK) {
    // A blank or tab goes when either neighbour is CJK, full-width punctuation included. That also
    // joins "好" to "world", while blanks between two Latin words stay.
    const QList<Pair> cases = {
        {"你 好 world", "你好world"},
        {"hello world", "hello world"},
        {"日本 語\tです", "日本語です"},
        {"한 국", "한 국"}, // Hangul is not CJK here
        {"好 ， 的", "好，的"},
    };
    for (const Pair& c : cases)
        EXPECT_EQ(withoutSpacesNextToCJK(u(c.text)), u(c.repaired)) << c.text;
}

// A whole-page line on a 1000 x 1000 image, in pixels, origin top left.
WholeLine line(const char* text, double x, double top, double w, double h) {
    // Boxes have their origin at the bottom left, so the top edge is turned over: a line at top
    // 100 with height 40 gets y = 1 - 140 / 1000 = 0.86.
    return {QRectF(x / 1000, 1 - (top + h) / 1000, w / 1000, h / 1000), u(text), std::nullopt, 0.9f, false};
}

TEST(TextRepairTest, SideTime) {
    // The message covers x 100 to 500 and rows 100 to 140, so its right half starts at x 300. The
    // cases below are placed around these limits.
    const WholeLine message = line("See you tomorrow", 100, 100, 400, 40);
    struct Case {
        const char* what;
        WholeLine other;
        std::optional<QString> time;
    };
    // What counts vertically is the other line's middle: top 70 puts it at 80, above row 100, and
    // top 135 puts it at 145, below row 140. Horizontally its left edge decides, so 310 passes and
    // 250 does not.
    const QList<Case> cases = {
        {"right of the line, level with it", line("10:24", 520, 110, 60, 20), QString("10:24")},
        {"starting in the right half", line("10:24", 310, 110, 60, 20), QString("10:24")},
        {"on the left half", line("10:24", 250, 110, 60, 20), std::nullopt},
        {"its middle above the line", line("10:24", 520, 70, 60, 20), std::nullopt},
        {"its middle below the line", line("10:24", 520, 135, 60, 20), std::nullopt},
        {"more than 14 characters", line("Sent at 10:24 today", 520, 110, 60, 20), std::nullopt},
        {"no time in it", line("Read", 520, 110, 60, 20), std::nullopt},
        {"a day period with the time", line("下午 3:15", 520, 110, 60, 20), u("下午 3:15")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sideTime(0, {message, c.other}), c.time) << c.what;
    EXPECT_EQ(sideTime(0, {message}), std::nullopt);
    // An index past the end of the list answers nothing instead of reading beyond it.
    EXPECT_EQ(sideTime(5, {message}), std::nullopt);
}

TEST(TextRepairTest, TrailingTime) {
    struct Case {
        const char* text;
        const char* seed;
        std::optional<const char*> side;
        const char* stripped;
    };
    // A time is cut off only if it matches the side time and the seed does not end with it.
    // Spacing does not matter, so "下午3:15" matches "下午 3:15", and check marks after the time go
    // with it. A lone day period goes only if the side time has the same one.
    const QList<Case> cases = {
        {"See you tomorrow 10:24", "See you tomorrow", "10:24", "See you tomorrow"},
        {"See you tomorrow 10:24", "See you tomorrow 10:24", "10:24", "See you tomorrow 10:24"},
        {"Meeting at 9:30", "Meeting at", "10:24", "Meeting at 9:30"}, // another time
        {"See you tomorrow 10:24", "See you tomorrow", std::nullopt, "See you tomorrow 10:24"},
        {"好的。 下午", "好的。", "下午 3:15", "好的。"},               // a stray day period
        {"好的。 晚上", "好的。", "下午 3:15", "好的。 晚上"},         // not the side time's
        {"好的 下午3:15", "好的", "下午 3:15", "好的"},
        {"ok 10:24 ✓✓", "ok", "10:24", "ok"},
        {"ok 10:24 PM", "ok", "10:24 PM", "ok"},
        {"10:24", "", "10:24", "10:24"},                                 // nothing would be left
        {"吃饭 下午", "吃饭", "上午 9:05", "吃饭 下午"},                 // another day period
        {"我们 晚上 走", "我们", "10:24", "我们 晚上 走"},
    };
    for (const Case& c : cases) {
        // An empty `side` stands for a line with no time beside it, and then nothing may be cut.
        const std::optional<QString> side = c.side ? std::optional(u(*c.side)) : std::nullopt;
        EXPECT_EQ(strippingTrailingTime(u(c.text), u(c.seed), side), u(c.stripped)) << c.text;
    }
}

TEST(TextRepairTest, QuestionsTheFoldAndReaderAsk) {
    // Closing quotes and brackets after the sentence mark are passed over, so "Done.)" still ends
    // a sentence.
    for (const char* yes : {"Done.", "Done.)", "完成。", "Really?!\"", "Wait…", "ok!」"})
        EXPECT_TRUE(endsSentence(u(yes))) << yes;
    // The period of an abbreviation such as "Mr." or "i.e." ends no sentence, and neither does a
    // bracket with nothing before it.
    for (const char* no : {"see Mr.", "e.g.", "no ender", "", "  ", "(", "Use i.e."})
        EXPECT_FALSE(endsSentence(u(no))) << no;

    // A slash or "@" in the last word is enough; with dots alone, the ending has to look like a
    // domain's, which "1.2" and "a.b" do not.
    for (const char* yes : {"see a/b", "mail bob@x", "go to example.com", "at my-site.co.uk"})
        EXPECT_TRUE(endsWithURL(yes)) << yes;
    for (const char* no : {"end.", "", "version 1.2", "a.b"})
        EXPECT_FALSE(endsWithURL(no)) << no;

    struct Length {
        const char* text;
        int length;
    };
    // Leading blanks are not counted, and a CJK character is a word of its own: "你好" gives 1, and
    // "abc你好" stops after 3.
    for (const Length& c : QList<Length>{{"  hello world", 5}, {"你好", 1}, {"abc你好", 3}, {"   ", 0}, {"", 0}})
        EXPECT_EQ(firstWordLength(u(c.text)), c.length) << c.text;

    // Only a text ending in a non-CJK letter or a digit can have lost its period; one that ends in
    // punctuation, a bracket or a CJK character cannot.
    for (const char* yes : {"Hello", "line 12", "café"})
        EXPECT_TRUE(mightMissTerminalPeriod(u(yes))) << yes;
    for (const char* no : {"Hello.", "你好", "", " \n", "ok)"})
        EXPECT_FALSE(mightMissTerminalPeriod(u(no))) << no;

    // The last word of the shorter text may be cut off in the middle, as "wor" is in "world".
    // Equal texts add nothing and an empty one has no tail, so both are refused.
    EXPECT_TRUE(extendsTail("Hello wor", "Hello world again"));
    EXPECT_FALSE(extendsTail("Hello", "Hello"));
    EXPECT_FALSE(extendsTail("", "Hello"));
    EXPECT_FALSE(extendsTail("Hxllo wor", "Hello world again") && extendsTail("Hxxlo wor", "Hello world again"));
    EXPECT_TRUE(extendsTail("Hello wor", "HeIlo world")); // "I" reads as "l" in both
}

TEST(TextRepairTest, GlyphWords) {
    // CJK characters end a word but yield no range themselves, unlike in the wordRanges that
    // WholePageTest checks: "你好c" leaves only "c". The tab separates words just as a blank does.
    const QString text = u(" ab 你好c\td ");
    QStringList words;
    for (const Text::Range& r : ReadingGlyphs::wordRanges(text))
        words.append(Text::substring(text, r));
    EXPECT_EQ(words, (QStringList{"ab", "c", "d"}));
    EXPECT_TRUE(ReadingGlyphs::wordRanges("").isEmpty());
}

} // namespace
