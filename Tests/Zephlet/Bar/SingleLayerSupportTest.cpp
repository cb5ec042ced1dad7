/*
 * Checks the pure text and window rules behind the single-layer mode. They find the paragraph at
 * the caret, cut the user's own text out of it, find a text again after edits, compare a field
 * with its earlier baseline, and decide what Return does with the result. The window rules tell
 * whether an input method's candidate list is open beside the caret. Each rule depends on its
 * arguments alone, so the tests are tables without a fixture; positions and lengths count UTF-16
 * units.
 */
#include <gtest/gtest.h>

#include "Zephlet/Bar/SingleLayerSupport.h"
#include "Zephlet/Bar/SingleLayerWindows.h"

namespace {

using namespace SingleLayer;

// A break belongs to neither paragraph: in "ab\ncd\nef" the caret at 2 gives {0, 2} and at 3 gives
// {3, 2}. After a final "\r\n" the paragraph is empty and starts at the caret, and U+2028
// separates lines just as a newline does.
TEST(SingleLayerSupportTest, CaretParagraphIsTheLineAroundTheClampedCaret) {
    struct Case {
        QString value;
        qsizetype caret;
        Range paragraph;
    };
    const Case cases[] = {
        {QStringLiteral("hello"), 2, {0, 5}},
        {QStringLiteral("hello"), 99, {0, 5}}, // clamped
        {QStringLiteral("hello"), -3, {0, 5}},
        {QStringLiteral("ab\ncd\nef"), 4, {3, 2}},
        {QStringLiteral("ab\ncd\nef"), 3, {3, 2}}, // just after a break
        {QStringLiteral("ab\ncd\nef"), 2, {0, 2}}, // just before one
        {QStringLiteral("ab\r\n"), 4, {4, 0}},
        {QStringLiteral("a\u2028b"), 2, {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString() + " @" + std::to_string(c.caret));
        EXPECT_EQ(caretParagraph(c.value, c.caret), c.paragraph);
    }
}

// The inserted texts are matched in trimmed form, and only within the caret's paragraph. What they
// leave uncovered is trimmed of blanks and counts only if it contains CJK text.
TEST(SingleLayerSupportTest, NativeSpanLeavesOutWhatThisProgramInserted) {
    struct Case {
        const char* name;
        QString value;
        qsizetype caret;
        QStringList inserted;
        std::optional<Range> span;
    };
    // In the first row "See you soon." covers 0 to 13 and the space at 13 is trimmed, so {14, 3}
    // remains. In "你 OK 好" the inserted OK lies between native characters, and the result stays
    // one range from 0 to 6 instead of being split.
    const Case cases[] = {
        {"typed Chinese after an inserted sentence", QStringLiteral("See you soon. 明天见"), 17,
         {QStringLiteral(" See you soon. \n")}, Range{14, 3}},
        {"nothing but inserted text", QStringLiteral("See you soon."), 13, {QStringLiteral("See you soon.")},
         std::nullopt},
        {"what is left has no CJK", QStringLiteral("Hi there"), 8, {}, std::nullopt},
        {"only the caret's paragraph", QStringLiteral("你好\n  再见  "), 5, {}, Range{5, 2}},
        {"inserted text inside the span stays in it", QStringLiteral("你 OK 好"), 6, {QStringLiteral("OK")},
         Range{0, 6}},
        {"blank and zero-width units at the ends", QStringLiteral("\u200B 你好\uFEFF"), 3, {}, Range{2, 2}},
        {"an inserted text covers its occurrence in the caret's paragraph", QStringLiteral("你好\n你好"), 4,
         {QStringLiteral("你好")}, std::nullopt},
        {"and nothing in another one", QStringLiteral("OK 再见\n你好"), 2, {QStringLiteral("你好")}, Range{0, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(nativeSpan(c.value, c.caret, c.inserted), c.span);
    }
}

// Zero-width characters are trimmed like spaces. A text of blanks only gives an empty range at its
// end, {3, 0} for three spaces. With a range given, only that part is trimmed: {1, 5} of "x  y  z"
// shrinks to the y at 3.
TEST(SingleLayerSupportTest, TrimmingBlankNeverSplitsASurrogatePair) {
    struct Case {
        QString value;
        std::optional<Range> range;
        Range trimmed;
    };
    const Case cases[] = {
        {QStringLiteral("  ab \n"), std::nullopt, {2, 2}},
        {QStringLiteral("\u00A0\u200Dab\u2060"), std::nullopt, {2, 2}},
        {QStringLiteral("   "), std::nullopt, {3, 0}},
        {QStringLiteral("x  y  z"), Range{1, 5}, {3, 1}},
        {QStringLiteral(" 😀 "), std::nullopt, {1, 2}},
        {QString(), std::nullopt, {0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString());
        EXPECT_EQ(trimmingBlank(c.value, c.range), c.trimmed);
    }
}

TEST(SingleLayerSupportTest, RememberKeepsTheNewestTwentyTrimmedTexts) {
    QStringList list = remember(QStringLiteral("  one "), {});
    EXPECT_EQ(list, QStringList{QStringLiteral("one")});
    list = remember(QStringLiteral("two"), list);
    // A text that is already known moves to the newest place instead of appearing twice.
    list = remember(QStringLiteral("one"), list);
    EXPECT_EQ(list, (QStringList{QStringLiteral("two"), QStringLiteral("one")}));
    // A blank text leaves the list as it was; an empty entry would have nothing to match in a
    // field.
    EXPECT_EQ(remember(QStringLiteral(" \n "), list), list);
    QStringList many;
    // Twenty-one numbers from 0 to 20 go in, so the oldest one, 0, falls out.
    for (int i = 0; i < 21; ++i)
        many = remember(QString::number(i), many);
    EXPECT_EQ(many.size(), 20);
    EXPECT_EQ(many.first(), QStringLiteral("1"));
    EXPECT_EQ(many.last(), QStringLiteral("20"));
}

// In "ab..ab" a caret at 3 is one unit from the end of the first occurrence and one from the start
// of the second, hence the tie. In "aaa" the search must advance by one unit, not by the match's
// length, to find the occurrence at 1. An empty original is found nowhere.
TEST(SingleLayerSupportTest, RelocateFindsTheOccurrenceNearestTheCaret) {
    struct Case {
        QString original, value;
        qsizetype caret;
        std::optional<Range> found;
    };
    const Case cases[] = {
        {QStringLiteral("ab"), QStringLiteral("ab..ab"), 6, Range{4, 2}},
        {QStringLiteral("ab"), QStringLiteral("ab..ab"), 0, Range{0, 2}},
        {QStringLiteral("ab"), QStringLiteral("ab..ab"), 3, Range{0, 2}}, // a tie: the earlier
        {QStringLiteral("aa"), QStringLiteral("aaa"), 3, Range{1, 2}},    // overlapping occurrences count
        {QStringLiteral("x"), QStringLiteral("abc"), 1, std::nullopt},
        {QString(), QStringLiteral("abc"), 1, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toStdString() + " @" + std::to_string(c.caret));
        EXPECT_EQ(relocate(c.original, c.value, c.caret), c.found);
    }
}

// The changed range is what remains of the value after the common beginning and the common end are
// taken off. A deletion leaves an empty range at the place of the cut. Beginning and end may not
// overlap: for "aaa" against "aa" the beginning takes two letters, which leaves {2, 1}.
TEST(SingleLayerSupportTest, ChangedRangeKeepsSurrogatePairsWhole) {
    struct Case {
        const char* name;
        QString value, baseline;
        Range changed;
    };
    // The two emoji share their first surrogate, and the pair marked "same low half" shares its
    // second. A comparison unit by unit would report half a character, so the range is widened to
    // the whole pair.
    const Case cases[] = {
        {"insertion", QStringLiteral("abXYcd"), QStringLiteral("abcd"), {2, 2}},
        {"deletion", QStringLiteral("ad"), QStringLiteral("abcd"), {1, 0}},
        {"equal", QStringLiteral("abc"), QStringLiteral("abc"), {3, 0}},
        {"one emoji for another", QStringLiteral("a😀b"), QStringLiteral("a😃b"), {1, 2}},
        {"same low half", QStringLiteral("\U0001F200"), QStringLiteral("\U0001F600"), {0, 2}},
        {"repeated letters", QStringLiteral("aaa"), QStringLiteral("aa"), {2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(changedRange(c.value, c.baseline), c.changed);
    }
}

// Newlines at the start of the range move into the baseline, and the anchor moves with them: {2,
// 4} loses two newlines and becomes {4, 2}. If there are only newlines, an empty range is left at
// the end.
TEST(SingleLayerSupportTest, LeadingNewlinesStayInTheBaseline) {
    const QString value = QStringLiteral("ab\n\n你好");
    EXPECT_EQ(absorbLeadingNewlines(value, Range{2, 4}), (Absorbed{QStringLiteral("ab\n\n"), 4, Range{4, 2}}));
    EXPECT_EQ(absorbLeadingNewlines(value, Range{4, 2}), (Absorbed{QStringLiteral("ab\n\n"), 4, Range{4, 2}}));
    EXPECT_EQ(absorbLeadingNewlines(QStringLiteral("\n\n"), Range{0, 2}), (Absorbed{QStringLiteral("\n\n"), 2, Range{2, 0}}));
}

// A segment that could not be read holds the Return, since nothing is known about it. Visible text
// is translated even after a miss. Blank text lets the Return pass only when no miss is pending,
// as it could otherwise send a message the user is still waiting on.
TEST(SingleLayerSupportTest, ReturnAfterReadingTheSegment) {
    struct Case {
        std::optional<QString> segment;
        Miss miss;
        MissReturn result;
    };
    const Case cases[] = {
        {std::nullopt, Miss::none, MissReturn::hold},
        {QStringLiteral("你好"), Miss::failed, MissReturn::translate},
        {QStringLiteral(" \n"), Miss::none, MissReturn::pass},
        {QStringLiteral(" \n"), Miss::failed, MissReturn::hold},
        {QString(), Miss::garbled, MissReturn::hold},
        // Characters that show nothing are as empty as spaces.
        {QStringLiteral("\u200B"), Miss::none, MissReturn::pass},
        {QStringLiteral(" \u2060\uFEFF "), Miss::failed, MissReturn::hold},
        {QStringLiteral("\u200B你好"), Miss::none, MissReturn::translate},
    };
    for (const Case& c : cases)
        EXPECT_EQ(missReturn(c.segment, c.miss), c.result);
}

// Both separators occur in language tags, the hyphen and the underscore. An empty or undetermined
// language counts as not CJK.
TEST(SingleLayerSupportTest, CJKNativeLanguages) {
    for (const char* language : {"zh-Hans", "zh_TW", "ja", "ko-KR"})
        EXPECT_TRUE(nativeUsesCJK(QString::fromUtf8(language))) << language;
    for (const char* language : {"en", "vi", "", "und"})
        EXPECT_FALSE(nativeUsesCJK(QString::fromUtf8(language))) << language;
}

TEST(SingleLayerWindowsTest, InputMethodOwnersAndCandidatesNearTheCaret) {
    // Either the owner's name or its bundle identifier is enough to recognise an input method, and
    // the name may carry a suffix, as in fcitx5-rime.
    EXPECT_TRUE(isIMEOwner(QStringLiteral("Squirrel"), QString()));
    EXPECT_TRUE(isIMEOwner(QStringLiteral("Helper"), QStringLiteral("com.example.InputMethod.Pinyin")));
    EXPECT_TRUE(isIMEOwner(QStringLiteral("fcitx5-rime"), QString()));
    EXPECT_FALSE(isIMEOwner(QStringLiteral("Notes"), QStringLiteral("org.example.Notes")));

    const QRectF caret(300, 500, 2, 16); // bottom-left origin: from y 500 up to 516
    auto at = [](double x, double y, double w = 200, double h = 30) {
        return QList<IMEWindow>{IMEWindow{QStringLiteral("Rime"), {}, 0, QRectF(x, y, w, h)}};
    };
    EXPECT_TRUE(candidateVisible(at(300, 440), caret));          // just below
    // The window's top is at 390 + 30 = 420, which is 80 below the caret's lower edge at 500.
    // Above, the distance runs from the caret's upper edge: 596 - 516 = 80.
    EXPECT_TRUE(candidateVisible(at(300, 390), caret));          // 80 below
    EXPECT_FALSE(candidateVisible(at(300, 389), caret));         // 81 below
    EXPECT_TRUE(candidateVisible(at(300, 596), caret));          // 80 above
    EXPECT_FALSE(candidateVisible(at(300 - 801, 440), caret));   // too far left
    // To the right the distance is taken from the caret's right edge, 300 + 2 = 302.
    EXPECT_FALSE(candidateVisible(at(302 + 121, 440), caret));   // too far right
    EXPECT_FALSE(candidateVisible(at(300, 440, 19), caret));     // too narrow
    EXPECT_FALSE(candidateVisible(at(300, 440, 200, 11), caret)); // too low
    // Without a known caret no distance can be checked and only the size decides. 20 by 12 is just
    // large enough, whereas 19 wide or 11 high was refused above.
    EXPECT_TRUE(candidateVisible(at(0, 0, 20, 12), std::nullopt));
    EXPECT_FALSE(candidateVisible({}, std::nullopt));
}

} // namespace
