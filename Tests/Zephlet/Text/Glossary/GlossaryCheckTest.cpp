/*
 * Checks how a translation is judged against the glossary terms matched in its source. Small
 * builders make the matches and wrap them into hits; outcome then turns translation, hits and
 * target language into none, applied or the first missed term. The later tests cover normalising,
 * the equality of outcomes and the wording of the notice. The notice depends on the global
 * interface language, so that test sets the language first and clears it at the end.
 */
#include "Zephlet/Text/Glossary/GlossaryCheck.h"

#include <gtest/gtest.h>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/Text/Glossary/GlossaryNotice.h"

namespace {

// A kept term is its own target, and the final flag tells it from a fixed pair. The length is in
// UTF-16 units, as QString counts them.
GlossaryMatch keep(const QString& source, qsizetype at = 0) { return {{at, source.size()}, source, source, true}; }
// The offset matters once several terms are missing, because it decides which of them is reported.
GlossaryMatch pair(const QString& source, const QString& target, qsizetype at = 0) {
    return {{at, source.size()}, source, target, false};
}
// The third list, for overflow, stays empty here; rows that need it build GlossaryHits directly.
GlossaryHits keeps(QList<GlossaryMatch> m) { return {std::move(m), {}, {}}; }
GlossaryHits pairs(QList<GlossaryMatch> m) { return {{}, std::move(m), {}}; }

// The outcome none is for texts without hits. A hit with a blank target is skipped and still ends
// as applied.
TEST(GlossaryCheckTest, OutcomesOfTranslations) {
    struct Case {
        const char* name;
        QString translation;
        GlossaryHits hits;
        QString target;
        GlossaryOutcome expected;
    };
    // Alpha is reported although Beta is listed first, because Alpha stands at 0 and Beta at 10.
    // Fixed terms go unchecked for French, so rien counts as applied without pomme, whereas a kept
    // term is checked there too. A missed kept term carries no target; a missed fixed term carries
    // the expected wording. Matching is loose enough for email to satisfy e-mail, but API inside
    // RAPID is not a word of its own.
    const Case cases[] = {
        {"no hits", "anything", GlossaryHits::none(), "en", GlossaryOutcome::none()},
        {"fixed terms are not checked for French", "rien", pairs({pair("apple", "pomme")}), "fr",
         GlossaryOutcome::applied()},
        {"kept term ignores case", "Mon iphone", keeps({keep("iPhone")}), "fr", GlossaryOutcome::applied()},
        {"kept hyphenated term found loosely", "Send an email", keeps({keep("e-mail")}), "en",
         GlossaryOutcome::applied()},
        {"kept term missing", "Mon téléphone", keeps({keep("iPhone")}), "fr",
         GlossaryOutcome::missed("iPhone", std::nullopt)},
        {"fixed term missing for English", "I like the fruit", pairs({pair("苹果", "apple")}), "en",
         GlossaryOutcome::missed("苹果", "apple")},
        {"traditional glossary target in a simplified translation", "这个软体很好", pairs({pair("software", "軟體")}),
         "zh-Hans-CN", GlossaryOutcome::applied()},
        {"simplified glossary target in a traditional translation", "這個軟體很好", pairs({pair("software", "软体")}),
         "zh-TW", GlossaryOutcome::applied()},
        {"full-width target against ASCII", "Use ABC-1 now", pairs({pair("abc", "ＡＢＣ－１")}), "en",
         GlossaryOutcome::applied()},
        {"typographic quotes against ASCII", "He said \"OK\" and 'yes'", pairs({pair("x", "“OK” and ‘yes’")}), "en",
         GlossaryOutcome::applied()},
        {"spaced-out Japanese term", "東京 タワー へ行く", pairs({pair("Tokyo Tower", "東京タワー")}), "ja",
         GlossaryOutcome::applied()},
        {"hyphen-split Japanese term", "東京-タワーへ", pairs({pair("Tokyo Tower", "東京タワー")}), "ja",
         GlossaryOutcome::applied()},
        {"first missing in text order", "nothing here", keeps({keep("Beta", 10), keep("Alpha", 0)}), "en",
         GlossaryOutcome::missed("Alpha", std::nullopt)},
        {"overflow only is still checked", "nothing", GlossaryHits{{}, {}, {keep("Zed")}}, "en",
         GlossaryOutcome::missed("Zed", std::nullopt)},
        {"overflow only applied", "Zed here", GlossaryHits{{}, {}, {keep("Zed")}}, "en", GlossaryOutcome::applied()},
        {"blank target skipped", "x", pairs({pair("a", "  ")}), "en", GlossaryOutcome::applied()},
        {"word bounds respected", "RAPID", keeps({keep("API")}), "en", GlossaryOutcome::missed("API", std::nullopt)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GlossaryCheck::outcome(c.translation, c.hits, c.target), c.expected) << c.name;
}

TEST(GlossaryCheckTest, NormalisesPunctuationWidthAndScript) {
    // Dash variants become one ASCII hyphen, and curly quotes and primes become straight quotes,
    // so typography alone cannot make a term look missing.
    EXPECT_EQ(GlossaryCheck::normalize("a‐b–c—d−e﹣f－g", "en"), "a-b-c-d-e-f-g");
    EXPECT_EQ(GlossaryCheck::normalize("‘a’ “b” ′ ″ ＇＂", "en"), "'a' \"b\" ' \" '\"");
    EXPECT_EQ(GlossaryCheck::normalize("ＡＢＣ　１２３", "fr"), "ABC 123");
    // Chinese is brought into the script of the target language: plain zh gives Simplified,
    // zh-Hant gives Traditional. The same characters in Japanese are left alone.
    EXPECT_EQ(GlossaryCheck::normalize("軟體", "zh"), "软体");
    EXPECT_EQ(GlossaryCheck::normalize("软体", "zh-Hant"), "軟體");
    EXPECT_EQ(GlossaryCheck::normalize("軟體", "ja"), "軟體");
    EXPECT_TRUE(GlossaryCheck::checksFixed("zh-Hant-TW"));
    EXPECT_TRUE(GlossaryCheck::checksFixed("ko"));
    EXPECT_FALSE(GlossaryCheck::checksFixed("fr"));
}

TEST(GlossaryCheckTest, OutcomesCompareBySourceAndTarget) {
    EXPECT_EQ(GlossaryOutcome::missed("a", std::nullopt), GlossaryOutcome::missed("a", std::nullopt));
    // A missing target and an empty one must stay distinct, since nullopt is what marks a kept
    // term.
    EXPECT_NE(GlossaryOutcome::missed("a", std::nullopt), GlossaryOutcome::missed("a", ""));
    EXPECT_NE(GlossaryOutcome::missed("a", "x"), GlossaryOutcome::missed("b", "x"));
    EXPECT_NE(GlossaryOutcome::applied(), GlossaryOutcome::needsOnline());
}

TEST(GlossaryNoticeTest, NamesTheTermAndWhatItShouldHaveBecome) {
    // The reset follows each language change and comes before the next notice is read, so that the
    // text is looked up for the new language.
    UILanguage::setInterfaceCode("zh-Hans");
    L10n::reset();
    EXPECT_EQ(GlossaryNotice::missed("iPhone", std::nullopt), "术语可能没套上：iPhone → 不翻");
    EXPECT_EQ(GlossaryNotice::missed("apple", "苹果"), "术语可能没套上：apple → 苹果");
    UILanguage::setInterfaceCode("en");
    L10n::reset();
    EXPECT_EQ(GlossaryNotice::missed("iPhone", std::nullopt),
              "Glossary term may not have been applied: iPhone → keep as is");
    // Clears the code so that later tests in the same process do not inherit English. EXPECT does
    // not return on failure, so this also runs after a mismatch.
    UILanguage::setInterfaceCode(QString());
    L10n::reset();
}

} // namespace
