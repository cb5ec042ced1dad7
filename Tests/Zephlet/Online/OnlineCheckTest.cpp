/*
 * Pins down when OnlineCheck::acceptable takes a translation and when it turns it down. Three
 * grounds appear: a length out of proportion to the source, letters of the wrong script for the
 * target, and text that the language recognizer still hears as the source language. The last test
 * scripts the simulated recognizer's answer and also checks whether it was asked at all. The first
 * one covers the helpers that classify languages and count letters.
 */
#include "Zephlet/Online/OnlineCheck.h"

#include <gtest/gtest.h>

#include "Support/SimTest.h"

namespace {

using OnlineCheck::acceptable;

QString repeat(const QString& piece, int times) { return piece.repeated(times); }

class OnlineCheckTest : public SimTest {
protected:
    Platform::Sim::SimLanguageRecognition& recognizer() { return sim().languages(); }
};

TEST_F(OnlineCheckTest, LanguageClassAndLetterCounts) {
    for (const char* id : {"zh-Hans", "zh-TW", "ja-JP", "ko", "zh"})
        EXPECT_TRUE(OnlineCheck::isCJKLanguage(id)) << id;
    for (const char* id : {"en", "vi", "und", "", "123"})
        EXPECT_FALSE(OnlineCheck::isCJKLanguage(id)) << id;

    using LC = OnlineCheck::LetterCounts;
    // The pair is CJK letters, then other letters. The eight kanji and kana give 8, abc and é give
    // 4; digits, spaces and punctuation count as neither.
    EXPECT_EQ(OnlineCheck::letterCounts(QString::fromUtf8("日本語のテキスト abc é 12:30 !")), (LC{8, 4}));
    EXPECT_EQ(OnlineCheck::letterCounts(QString::fromUtf8("한국어")), (LC{3, 0}));
    EXPECT_EQ(OnlineCheck::letterCounts(QString::fromUtf8("\u1100\u1161")), (LC{0, 2})); // Jamo is not cjk here
    // This character takes two UTF-16 units in a QString but counts as one letter, so the count
    // has to go by code points rather than by QChar.
    EXPECT_EQ(OnlineCheck::letterCounts(QString::fromUtf8("𠀀")), (LC{0, 1}));           // outside the cjk ranges
    EXPECT_EQ(OnlineCheck::letterCounts(QStringLiteral("12:30, ok?")), (LC{0, 2}));
}

TEST_F(OnlineCheckTest, EmptyLengthAndScriptBoundaries) {
    struct Case {
        const char* name;
        QString translation;
        QString source;
        std::optional<QString> from;
        QString to;
        bool accepted;
    };
    const QString two = QStringLiteral("ab");
    const QString hundred = repeat(QStringLiteral("x"), 100);
    // Some rows stand on either side of a limit: for a 2-character source 52 characters pass and
    // 53 do not, for 100 characters 13 pass and 12 do not. From a CJK language into another, the
    // share of CJK letters decides: 4 of 5 is refused, while 3 of 10, exactly 30 %, still passes.
    // That share is not looked at when the source has a single CJK letter, so an all-CJK answer to
    // 好a is accepted.
    const QList<Case> cases = {
        {"blank for empty source", " \n\t ", "  ", "en", "fr", true},
        {"blank for two letters", " \n ", two, "en", "fr", false},
        {"52 for 2", repeat("y", 52), two, "en", "fr", true},
        {"53 for 2", repeat("y", 53), two, "en", "fr", false},
        {"trimmed before measuring", "  " + repeat("y", 52) + "\n", two, "en", "fr", true},
        {"12 for 100", repeat("y", 12), hundred, "en", "fr", false},
        {"13 for 100", repeat("y", 13), hundred, "en", "fr", true},
        {"lengths are characters", repeat(QString::fromUtf8("e\u0301"), 13), hundred, std::nullopt, "fr", true},
        {"CJK target, no CJK, 10 source letters", "hello world", "hello world", "en", "zh-Hans", false},
        {"CJK target, no CJK, 2 source letters", "ok", "ok", "en", "ja", true},
        {"CJK target, digits only", "12:30", "12:30", "en", "ja", true},
        {"CJK target, some CJK", QString::fromUtf8("hello 世界"), "hello world", "en", "zh-Hans", true},
        {"4 of 5 letters CJK", QString::fromUtf8("你好世界a"), QString::fromUtf8("你好世界"), "zh-Hans", "en", false},
        {"2 of 7 letters CJK", QString::fromUtf8("你好hello"), QString::fromUtf8("你好世界"), "zh-Hans", "en", true},
        {"3 of 10 letters CJK is 30 %", QString::fromUtf8("你好世abcdefg"), QString::fromUtf8("你好世界"), "zh-Hans",
         "en", true},
        {"one CJK source letter: no script test", QString::fromUtf8("你好"), QString::fromUtf8("好a"), "zh-Hans", "en",
         true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptable(c.translation, c.source, c.from, c.to), c.accepted) << c.name;
}

TEST_F(OnlineCheckTest, StillInTheSourceLanguage) {
    const QString source = QStringLiteral("Je voudrais réserver une table pour deux personnes ce soir.");
    const QString longOut = QStringLiteral("Je voudrais une table ce soir"); // 29 characters
    const QString shortOut = QStringLiteral("Une table ce soir.");           // 18 characters
    struct Case {
        const char* name;
        QString translation;
        std::optional<QString> from;
        QString to;
        // Empty leaves the recognizer without a scripted answer for this text.
        std::optional<Platform::LanguageHypothesis> heard;
        bool accepted;
        bool asked;
    };
    // French must be heard with more than 0.8 to be refused, so 0.95 fails and exactly 0.8 passes.
    // Rows with asked false are settled without the recognizer: en-US and en-GB share the code en,
    // for instance, and neither und nor 123 has a code to tell them apart.
    const QList<Case> cases = {
        {"French at 0.95", longOut, "fr", "en", {{"fr", 0.95}}, false, true},
        {"French at exactly 0.8", longOut, "fr", "en", {{"fr", 0.8}}, true, true},
        {"French read through the locale", longOut, "fr-CA", "en", {{"fr", 0.95}}, false, true},
        {"another language", longOut, "fr", "en", {{"en", 0.99}}, true, true},
        {"no hypothesis", longOut, "fr", "en", std::nullopt, true, true},
        {"no source language", longOut, std::nullopt, "en", {{"fr", 0.99}}, true, false},
        {"CJK source language", longOut, "ja", "en", {{"fr", 0.99}}, true, false},
        {"under 20 characters", shortOut, "fr", "en", {{"fr", 0.99}}, true, false},
        {"same language code", longOut, "en-US", "en-GB", {{"en", 0.99}}, true, false},
        {"neither has a code", longOut, "und", "123", {{"fr", 0.99}}, true, false},
        {"source without code, target with", longOut, "und", "en", {{"fr", 0.99}}, true, true},
    };
    for (const Case& c : cases) {
        // Sets the simulated desktop up anew for each row; questions left from a row that asked
        // would make the rows expecting no question fail.
        SetUp();
        if (c.heard) recognizer().setAnswers(c.translation, {*c.heard});
        EXPECT_EQ(acceptable(c.translation, source, c.from, c.to), c.accepted) << c.name;
        const auto questions = recognizer().questions();
        EXPECT_EQ(!questions.isEmpty(), c.asked) << c.name;
        if (!questions.isEmpty()) {
            EXPECT_TRUE(questions.first().constraints.isEmpty());
            EXPECT_TRUE(questions.first().hints.isEmpty());
        }
    }
}

} // namespace
