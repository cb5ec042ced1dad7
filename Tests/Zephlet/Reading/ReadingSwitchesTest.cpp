/*
 * Checks the small decisions around reading text: what is skipped for translation, which scales
 * and letter sets apply, which recognition path runs, and the cancel flag. Most tests feed a table
 * of inputs to a function that depends on its arguments alone. The path choice is covered twice:
 * stackedChoice takes the variable and arguments directly, while useStacked settles its answer
 * once per process and so needs a fresh child for each setting. The parent sets the environment
 * before each run, and the child reports 10 for stacked, 20 for the older path and 1 for an answer
 * that broke the expectation.
 */
#include <gtest/gtest.h>

#include <thread>

#include "Support/ChildScenario.h"
#include "Zephlet/Core/LaunchArguments.h"
#include "Zephlet/Reading/ReadCancel.h"
#include "Zephlet/Reading/ReadingSwitches.h"

namespace {

using namespace ReadingOCR;

TEST(ReadingSwitchesTest, NotWorthTranslating) {
    struct Case {
        const char* text;
        bool notWorth;
    };
    // Morning and afternoon words are ignored only as part of a time: "下午 3:05 ✓" leaves nothing
    // to translate, but in "上午好" the 好 remains and the text is kept.
    const QList<Case> cases = {
        {"", true},
        {"   ", true},
        {"10:42", true},
        {"下午 3:05 ✓", true},
        {"12:30 PM", true},
        {"9.30 a.m.", true},
        {"오후 2:15", true},
        {"午前10:05 ✓✓", true},
        {"10：42", true}, // a full-width colon
        {"目", true},     // icon-like Han is not a letter here
        {"口 日 ✓", true},
        {"123 456", true},
        {"!!! ...", true},
        {"A", false},
        {"口a", false},
        {"ok", false},
        {"10:42 ok", false},
        {"上午好", false},
        {"é", false},
        {"\u0301", false}, // a lone combining mark counts as a letter
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadingText::notWorthTranslating(QString::fromUtf8(c.text)), c.notWorth) << c.text;
}

TEST(ReadingSwitchesTest, ScriptTests) {
    struct KanaCase {
        const char* text;
        bool kana;
    };
    // One kana does not settle it: the same の gives true in "日本語の" but false alone or in "の東".
    for (const KanaCase& c : QList<KanaCase>{{"ですか", true},
                                             {"日本語の", true},
                                             {"の", false},
                                             {"東京", false},
                                             {"の東", false},
                                             {"カタカナ", true},
                                             {"ゟ゠", false}, // outside the counted ranges
                                             {"", false}})
        EXPECT_EQ(hasKana(QString::fromUtf8(c.text)), c.kana) << c.text;
    for (const char* yes : {"漢", "한", "㐀", "豈"})
        EXPECT_TRUE(hanOrHangul(QString::fromUtf8(yes))) << yes;
    // The lone jamo ㄱ is refused here, although voteKey drops the blank after it as it does for
    // Hangul.
    for (const char* no : {"A", "の", "", "ㄱ"})
        EXPECT_FALSE(hanOrHangul(QString::fromUtf8(no))) << no;
}

TEST(ReadingSwitchesTest, ScalesAndSets) {
    // The lower set starts somewhere above 1.5 and at 2 at the latest; 1 and 1.5 both get 2, 3, 4.
    EXPECT_EQ(voteScales(2), (QList<double>{1, 2, 3}));
    EXPECT_EQ(voteScales(3), (QList<double>{1, 2, 3}));
    EXPECT_EQ(voteScales(1), (QList<double>{2, 3, 4}));
    EXPECT_EQ(voteScales(1.5), (QList<double>{2, 3, 4}));
    EXPECT_EQ(iconLike().size(), 12);
    EXPECT_EQ(barOrRingLetters().size(), 6);
    EXPECT_EQ(negations().size(), 16);
    EXPECT_TRUE(iconLike().contains(QString::fromUtf8("门")));
    EXPECT_TRUE(barOrRingLetters().contains("l"));
    EXPECT_FALSE(barOrRingLetters().contains("1"));
    EXPECT_TRUE(negations().contains(QString::fromUtf8("없")));
}

TEST(ReadingSwitchesTest, StackedChoice) {
    struct Case {
        std::optional<QByteArray> variable;
        QStringList arguments;
        bool stacked;
    };
    // Either input alone selects the older path, but it must match exactly: " 1" and "--f3a-older"
    // change nothing. A variable of "0" does not overrule the argument.
    const QList<Case> cases = {
        {std::nullopt, {}, true},
        {QByteArray("1"), {}, false},
        {QByteArray("0"), {}, true},
        {QByteArray("true"), {}, true},
        {QByteArray(" 1"), {}, true},
        {QByteArray(""), {}, true},
        {std::nullopt, {"--f3a-old"}, false},
        {std::nullopt, {"--f3a-older"}, true},
        {QByteArray("0"), {"--snapshot", "/tmp", "--f3a-old"}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(stackedChoice(c.variable, c.arguments), c.stacked)
            << c.variable.value_or("(unset)").constData() << " " << c.arguments.join(' ').toStdString();
}

ZL_CHILD_SCENARIO(readingSwitchOnce) {
    // The variable is read once: later changes are not seen.
    const bool first = ReadingOCR::useStacked();
    // Sets the value that would give the opposite answer, so a second read of the variable would
    // show up as exit code 1.
    qputenv("ZL_F3A_OLD", first ? "1" : "0");
    return ReadingOCR::useStacked() == first ? (first ? 10 : 20) : 1;
}

ZL_CHILD_SCENARIO(readingSwitchArgument) {
    LaunchArguments::setForTesting(QStringList{"--f3a-old"});
    const bool first = ReadingOCR::useStacked();
    LaunchArguments::setForTesting(QStringList{});
    return !first && !ReadingOCR::useStacked() ? 20 : 1;
}

TEST(ReadingSwitchesTest, UseStackedIsSettledOncePerProcess) {
    const QByteArray saved = qgetenv("ZL_F3A_OLD");
    const bool wasSet = qEnvironmentVariableIsSet("ZL_F3A_OLD");
    qputenv("ZL_F3A_OLD", "1");
    EXPECT_EQ(ChildScenario::run("readingSwitchOnce"), 20); // older path, for good
    qputenv("ZL_F3A_OLD", "2");
    EXPECT_EQ(ChildScenario::run("readingSwitchOnce"), 10); // stacked, for good
    // With the variable gone, the 20 below can only come from the argument the child sets.
    qunsetenv("ZL_F3A_OLD");
    EXPECT_EQ(ChildScenario::run("readingSwitchArgument"), 20);
    if (wasSet) qputenv("ZL_F3A_OLD", saved);
}

TEST(ReadCancelTest, SetOnceFromAnotherThread) {
    ReadCancel cancel;
    EXPECT_FALSE(cancel.isCancelled());
    std::thread canceller([&] { cancel.cancel(); });
    // Joining first orders the other thread's write before the check below, so the result does not
    // depend on timing.
    canceller.join();
    EXPECT_TRUE(cancel.isCancelled());
    cancel.cancel();
    EXPECT_TRUE(cancel.isCancelled());
}

} // namespace
