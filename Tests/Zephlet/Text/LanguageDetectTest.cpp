/*
 * Checks how the language of a text is guessed, from single scalars up to the full decision. The
 * first tests need no recognizer: they pin the script of a scalar, the letter counts, the language
 * keys, whether a text's scripts suit a language, and what counts as short. The later ones run
 * against a simulated recognizer, whose answers are set per text and which logs the questions put
 * to it. From that log they check which languages were offered, with what weights, and whether
 * part of a mixed text was asked about separately.
 */
#include "Zephlet/Text/LanguageDetect.h"

#include <gtest/gtest.h>

#include "Support/SimTest.h"

namespace {

using LanguageDetect::Letters;
using Script = Letters::Script;

// Its own key as well as an identifier, so it can stand both in supported lists and in expected
// constraints.
const QString kHans = QStringLiteral("zh-Hans");

// Many rows sit on range edges: 0x2A6DF is still Han, 0x2A6E0 already nothing. The signs 0x00D7
// and 0x00F7 lie among the accented Latin letters but are no letters. Greek, Hebrew, digits and
// the ideographic space have no script at all.
TEST(LanguageDetectTest, ScriptOfScalarFollowsTheRangeTable) {
    struct Case {
        char32_t scalar;
        std::optional<Script> script;
    };
    const QList<Case> cases = {
        {0x4E00, Script::han},        {0x9FFF, Script::han},    {0x3400, Script::han},      {0x2A6DF, Script::han},
        {0x2A6E0, std::nullopt},      {0x3041, Script::kana},   {0xFF66, Script::kana},     {0x31F0, Script::kana},
        {0xAC00, Script::hangul},     {0x1100, Script::hangul}, {0x3131, Script::hangul},   {0x0627, Script::arabic},
        {0xFEFF, Script::arabic},     {0x0E01, Script::thai},   {0x0416, Script::cyrillic}, {0x0530, std::nullopt},
        {0x0915, Script::devanagari}, {'A', Script::latin},     {'z', Script::latin},       {0x00D7, std::nullopt},
        {0x00F7, std::nullopt},       {0x00E9, Script::latin},  {0x1EA0, Script::latin},    {0x0250, std::nullopt},
        {'5', std::nullopt},          {0x03B1, std::nullopt},   {0x05D0, std::nullopt},     {0x3000, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Letters::script(c.scalar), c.script) << std::hex << unsigned(c.scalar);
}

// Counting goes by scalar, not by UTF-16 unit: 𠀀 is a surrogate pair yet adds one to Han, giving 3
// + 1 = 4. Digits, punctuation and spaces are left out, so the total is 4 + 1 + 4 = 9, and the CJK
// share is Han plus kana, 5.
TEST(LanguageDetectTest, LettersCountScalarsPerScript) {
    const Letters letters(QString::fromUtf8("日本語のtext, 123 𠀀!"));
    EXPECT_EQ(letters.counts, (std::map<Script, int>{{Script::han, 4}, {Script::kana, 1}, {Script::latin, 4}}));
    EXPECT_EQ(letters.total(), 9);
    EXPECT_EQ(letters.cjk(), 5);
    EXPECT_TRUE(Letters(QStringLiteral("12:30 ?!")).counts.empty());
}

// Only Chinese keeps a script in its key, with the region deciding it where no script is given.
// The other languages lose their region, an underscore reads like a hyphen, and an unreadable or
// empty identifier is returned as it is.
TEST(LanguageDetectTest, Keys) {
    const QList<std::pair<QString, QString>> cases = {
        {"zh-TW", "zh-Hant"},
        {"zh-HK", "zh-Hant"},
        {"zh-Hant", "zh-Hant"},
        {"zh", "zh-Hans"},
        {"zh-CN", "zh-Hans"},
        {"zh-Hans", "zh-Hans"},
        {"en-US", "en"},
        {"en-GB", "en"},
        {"en_GB", "en"},
        {"pt-BR", "pt"},
        {"ja", "ja"},
        {"123", "123"},
        {"", ""},
        {"und", "und"},
    };
    for (const auto& [id, k] : cases)
        EXPECT_EQ(LanguageDetect::key(id), k) << id.toStdString();
}

// Kana rules out Chinese even where Han letters outnumber it: 今日はいい天気 has four Han and three kana.
// Latin words inside Chinese, Japanese or Russian text do no such harm.
TEST(LanguageDetectTest, Fit) {
    struct Case {
        QString language;
        QString text;
        bool fits;
    };
    const QList<Case> cases = {
        {"ja", QString::fromUtf8("明日は会議があります iPhone で"), true},
        {"ja", "only latin letters", false},
        {"ja", QString::fromUtf8("会議"), true}, // han alone is in the expected set
        {kHans, QString::fromUtf8("今日はいい天気"), false},
        {kHans, QString::fromUtf8("我用 Mac 写代码"), true},
        {"zh-TW", QString::fromUtf8("我們"), true},
        {"ko", QString::fromUtf8("한국語"), true},
        {"en", QString::fromUtf8("Привет"), false},
        {"ru", QString::fromUtf8("Привет Bob"), true},
        {"en", "", false}, // no letters shares nothing with the expected set
        {"el", "", true},  // Greek is not in the table: fits anything
        {"el", QString::fromUtf8("日本"), true},
        {"123", "abc", true}, // unreadable identifier
    };
    for (const Case& c : cases)
        EXPECT_EQ(Letters(c.text).fit(c.language), c.fits) << c.language.toStdString() << " / " << c.text.toStdString();
}

// The limit lies between three words, still short, and four. A run of white space is one gap, and
// leading or trailing space adds no word. Chinese and Thai write no spaces, so they need real word
// boundaries, or every such sentence would count as one word.
TEST(LanguageDetectTest, IsShort) {
    const QList<std::pair<QString, bool>> cases = {
        {"see you there", true},
        {"see you at noon", false},
        {"  see\tyou\nat   ", true},
        {"  see\tyou\nat   noon  ", false},
        {"see,you,at,noon,today", true}, // one white-space piece
        {"", true},
        {QString::fromUtf8("你好吗"), true},           // 你好 / 吗
        {QString::fromUtf8("我今天很高兴"), false},    // 我 / 今天 / 很 / 高兴
        {QString::fromUtf8("สวัสดีครับ"), true},          // two Thai words, no spaces
        {QString::fromUtf8("วันนี้อากาศดีมากครับ"), false}, // five Thai words, no spaces
    };
    for (const auto& [text, isShort] : cases)
        EXPECT_EQ(LanguageDetect::isShort(text), isShort) << text.toStdString();
}

class LanguageDetectSimTest : public SimTest {
protected:
    Platform::Sim::SimLanguageRecognition& recognizer() { return sim().languages(); }
    // Returned by value, so a list a test has stored stays as it was when the log is cleared.
    QList<Platform::Sim::SimLanguageRecognition::Question> questions() { return recognizer().questions(); }
};

// The hints are weights divided by their sum: 4 for the previous language, 3 for the native one, 1
// for any other candidate. Here that is 4 + 3 + 1 = 8, hence 0.5, 0.375 and 0.125. Matching goes
// by key, so ja-JP weights ja and zh-CN weights zh-Hans.
TEST_F(LanguageDetectSimTest, RecognizeWeighsPreviousOverNativeOverTheRest) {
    const QString text = QStringLiteral("whatever");
    recognizer().setAnswer(text, "ja", 0.7);
    const auto guess = LanguageDetect::recognize(text, {"en", "ja", kHans}, QStringLiteral("ja-JP"), "zh-CN");
    ASSERT_TRUE(guess);
    EXPECT_EQ(guess->key, "ja");
    EXPECT_DOUBLE_EQ(guess->confidence, 0.7);
    ASSERT_EQ(questions().size(), 1);
    const auto q = questions().first();
    EXPECT_EQ(q.constraints, QStringList({"en", "ja", kHans}));
    ASSERT_EQ(q.hints.size(), 3);
    EXPECT_DOUBLE_EQ(q.hints.value("en"), 0.125);
    EXPECT_DOUBLE_EQ(q.hints.value("ja"), 0.5);
    EXPECT_DOUBLE_EQ(q.hints.value(kHans), 0.375);

    // Previous and native the same language: 4 wins.
    recognizer().clearQuestions();
    // One language in both roles gets 4, not 4 + 3: with en at 1 the shares are 4/5 and 1/5.
    LanguageDetect::recognize(text, {"en", "fr"}, QStringLiteral("fr"), "fr-CA");
    EXPECT_DOUBLE_EQ(questions().first().hints.value("fr"), 0.8);
    EXPECT_DOUBLE_EQ(questions().first().hints.value("en"), 0.2);

    // Weights only for candidates; no candidates, no question.
    recognizer().clearQuestions();
    // Native de is not a candidate, so its 3 must not enter the sum; en and fr share evenly.
    LanguageDetect::recognize(text, {"en", "fr"}, std::nullopt, "de");
    EXPECT_DOUBLE_EQ(questions().first().hints.value("en"), 0.5);
    recognizer().clearQuestions();
    EXPECT_FALSE(LanguageDetect::recognize(text, {}, std::nullopt, "de"));
    EXPECT_TRUE(questions().isEmpty());
}

// Without letters there is nothing to recognize, so the previous language is returned, or the
// native one if there is none. The foreign language is not used here.
TEST_F(LanguageDetectSimTest, NoLettersFallsBackWithoutAskingTheRecognizer) {
    const QStringList supported = {"en", "fr", kHans};
    EXPECT_EQ(LanguageDetect::detect("12:30 !!", supported, QStringLiteral("fr"), kHans, "en"), "fr");
    EXPECT_EQ(LanguageDetect::detect("12:30 !!", supported, std::nullopt, kHans, "en"), kHans);
    EXPECT_EQ(LanguageDetect::detect("", supported, std::nullopt, kHans, "en"), kHans);
    EXPECT_TRUE(questions().isEmpty());
}

// A guess of 0.9 or more is taken. Below that, a short text goes to the first of previous, native
// and foreign whose scripts fit: "merci bien" with en at 0.8 becomes fr. A long text keeps even a
// 0.3 guess if the usual language fits it. With no guess for a long text the previous language is
// returned unchecked, so Han text can yield fr.
TEST_F(LanguageDetectSimTest, ConfidenceThresholdAndPreferredFallbacks) {
    struct Case {
        const char* name;
        QString text;
        std::optional<QString> previous;
        std::optional<Platform::LanguageHypothesis> answer;
        QString expected;
    };
    // Two words make this one short, while the next has six. Rewording either across the
    // three-word limit would send its cases down another branch.
    const QString shortLatin = QStringLiteral("merci bien");
    const QString longLatin = QStringLiteral("this is a long enough sentence");
    const QString longHan = QString::fromUtf8("我今天很高兴见到你们");
    // native zh-Hans, foreign en; supported en, fr, de, zh-Hans
    const QList<Case> cases = {
        {"short, unsure: first preferred that fits", shortLatin, "fr", {{"en", 0.8}}, "fr"},
        {"exactly 0.9 counts as sure", shortLatin, "fr", {{"en", 0.9}}, "en"},
        {"sure of another language", shortLatin, "fr", {{"de", 0.95}}, "de"},
        {"short, no guess: first preferred that fits", shortLatin, "fr", std::nullopt, "fr"},
        {"native does not fit: foreign fits", longLatin, std::nullopt, {{"de", 0.5}}, "en"},
        {"long, usual fit, unsure: guess stands", longLatin, "fr", {{"de", 0.3}}, "de"},
        {"long, usual fit, no guess: native", longHan, std::nullopt, std::nullopt, kHans},
        {"long, usual fit, no guess: previous", longHan, "fr", std::nullopt, "fr"},
    };
    for (const Case& c : cases) {
        SetUp(); // fresh table per case
        // A case without an answer registers nothing, which is how the "no guess" rows arise.
        if (c.answer) recognizer().setAnswers(c.text, {*c.answer});
        EXPECT_EQ(LanguageDetect::detect(c.text, {"en", "fr", "de", kHans}, c.previous, kHans, "en"), c.expected)
            << c.name;
    }
}

// Neither native zh-Hans nor foreign en fits Cyrillic, so no preferred language can replace the
// guess, and ru is kept at only 0.5.
TEST_F(LanguageDetectSimTest, NothingFitsAndUnsureGuessStandsOrFallsBack) {
    const QString cyrillic = QString::fromUtf8("Привет как дела");
    recognizer().setAnswer(cyrillic, "ru", 0.5);
    EXPECT_EQ(LanguageDetect::detect(cyrillic, {"en", "ru"}, std::nullopt, kHans, "en"), "ru");
    // The guess's language has no representative: the fall-back.
    const QString thai = QString::fromUtf8("สวัสดีครับ");
    recognizer().setAnswer(thai, "th", 0.99);
    EXPECT_EQ(LanguageDetect::detect(thai, {"en", "th"}, std::nullopt, kHans, "en"), "th");
    // A different greeting from the one above, with no answer set for it. The previous language is
    // returned although French does not fit Thai letters.
    EXPECT_EQ(LanguageDetect::detect(QString::fromUtf8("สวัสดีค่ะ"), {"en"}, QStringLiteral("fr"), kHans, "en"), "fr");
}

// The recognizer answers with a key, which must be turned back into a full identifier. Several can
// share the key en; with no preferred one among them the shortest is taken, and on equal length
// the earlier in the list.
TEST_F(LanguageDetectSimTest, RepresentativesPreferThePreferredThenTheShortest) {
    const QString text = QStringLiteral("the meeting moved to thursday afternoon");
    recognizer().setAnswer(text, "en", 0.97);
    EXPECT_EQ(LanguageDetect::detect(text, {"en-US", "en", "en-GB"}, std::nullopt, kHans, "ja"), "en");
    EXPECT_EQ(LanguageDetect::detect(text, {"en-US", "en-GB"}, std::nullopt, kHans, "ja"), "en-US"); // stable
    // A preferred identifier need not be in the supported list: en-GB is absent from it and still
    // chosen.
    EXPECT_EQ(LanguageDetect::detect(text, {"en-US", "en"}, std::nullopt, kHans, "en-GB"), "en-GB");
    // The previous language outranks the foreign one when both have the guessed key.
    EXPECT_EQ(LanguageDetect::detect(text, {"en", "en-GB"}, QStringLiteral("en-AU"), kHans, "en-GB"), "en-AU");
}

TEST_F(LanguageDetectSimTest, CJKHeavyTextOnlyConsidersCJKLanguages) {
    // Ten of the fourteen letters are Han or kana, five each; Zoom supplies the other four.
    const QString text = QString::fromUtf8("明日の会議は10時から Zoom で");
    recognizer().setAnswer(text, "ja", 0.99);
    EXPECT_EQ(LanguageDetect::detect(text, {"en", "ja", "ko", "fr"}, std::nullopt, kHans, "en"), "ja");
    // Both questions were about CJK keys only (the first) and the refinement
    // never ran, since ja and zh-Hans are both CJK and ja is not foreign.
    ASSERT_EQ(questions().size(), 1);
    QStringList constraints = questions().first().constraints;
    constraints.sort();
    // zh-Hans is not in the supported list and gets in as the native language. The sort above
    // keeps the check independent of candidate order.
    EXPECT_EQ(constraints, QStringList({"ja", "ko", kHans}));
}

TEST_F(LanguageDetectSimTest, MixedScriptRefinementAsksAboutTheOtherPart) {
    // Native zh-Hans, foreign en: a Latin sentence ending in one Han
    // character is first read as English, then the Han part decides.
    const QString text = QString::fromUtf8("Let's meet at the station 站");
    recognizer().setAnswer(text, "en", 0.95);
    recognizer().setAnswer(QString::fromUtf8("站"), kHans, 0.99);
    EXPECT_EQ(LanguageDetect::detect(text, {"en", "ja", kHans, "fr"}, std::nullopt, kHans, "en"), kHans);
    const auto qs = questions();
    ASSERT_EQ(qs.size(), 2);
    QStringList second = qs[1].constraints;
    second.sort();
    // After a non-CJK guess only the CJK letters are asked about, without the space before them.
    EXPECT_EQ(qs[1].text, QString::fromUtf8("站"));
    EXPECT_EQ(second, QStringList({"ja", kHans}));

    // The refinement has no answer: the first guess stands.
    SetUp();
    recognizer().setAnswer(text, "en", 0.95);
    EXPECT_EQ(LanguageDetect::detect(text, {"en", "ja", kHans}, std::nullopt, kHans, "en"), "en");
    // SetUp also emptied the log, so the two questions belong to this call alone: the second was
    // asked and simply went unanswered.
    EXPECT_EQ(questions().size(), 2);
}

TEST_F(LanguageDetectSimTest, RefinementOfACJKGuessKeepsEverythingButCJK) {
    // Native en, foreign ja: Japanese guessed for mixed text; the rest keeps
    // spaces, digits and punctuation and is asked among non-CJK, non-foreign
    // keys.
    const QString text = QString::fromUtf8("Meeting at 3 会議");
    recognizer().setAnswer(text, "ja", 0.95);
    // Answers are found by text, so the trailing space left after cutting 会議 has to be part of it.
    recognizer().setAnswer(QStringLiteral("Meeting at 3 "), "fr", 0.95);
    EXPECT_EQ(LanguageDetect::detect(text, {"en", "fr", "ja", "ko"}, std::nullopt, "en", "ja"), "fr");
    const auto qs = questions();
    ASSERT_EQ(qs.size(), 2);
    QStringList second = qs[1].constraints;
    second.sort();
    EXPECT_EQ(second, QStringList({"en", "fr"}));
}

// The guess de is not the foreign language and, like native en, is not CJK. 田中 is therefore taken
// as a name or quotation inside the sentence would be, and no second question follows.
TEST_F(LanguageDetectSimTest, NoRefinementWithoutLatinOrWhenGuessIsOnTheNativeSide) {
    const QString text = QString::fromUtf8("Send it to 田中");
    recognizer().setAnswer(text, "de", 0.95); // not foreign, same side as native en
    EXPECT_EQ(LanguageDetect::detect(text, {"en", "de", "ja"}, std::nullopt, "en", "ja"), "de");
    EXPECT_EQ(questions().size(), 1);
}

} // namespace
