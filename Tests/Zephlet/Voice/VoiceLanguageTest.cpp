// Recognition locales, the joining rule and the running transcripts.

#include <gtest/gtest.h>

#include "Zephlet/Voice/VoiceLanguage.h"
#include "Zephlet/Voice/VoiceTranscript.h"

namespace {

TEST(VoiceLanguage, CandidatesFollowTheLocaleData) {
    struct Case {
        const char* identifier;
        const char* current;
        QStringList expected;
    };
    const Case cases[] = {
        {"en", "en_GB", {"en_GB", "en_US"}},
        {"ja", "en_US", {"ja_JP"}},
        {"zh-Hans", "zh_CN", {"zh_CN"}},
        {"pt-BR", "en_US", {"pt_BR"}},
        {"pt-BR", "pt_PT", {"pt_BR"}},
        // The current region is taken only when the likely scripts agree.
        {"zh-Hant", "zh_CN", {"zh_TW"}},
        {"zh-Hans", "zh_TW", {"zh_CN"}},
        {"en", "de_DE", {"en_US"}},
        // A region with no model of its own falls back to the language's
        // usual one, of the same script.
        {"en-GB", "en_US", {"en_GB", "en_US"}},
        {"pt-PT", "en_US", {"pt_PT", "pt_BR"}},
        {"zh-Hant-HK", "en_US", {"zh_HK", "zh_TW"}},
        {"sr-Latn-BA", "en_US", {"sr_BA", "sr_RS"}},
        {"", "en_US", {}},
        {"123", "en_US", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VoiceLanguage::candidates(QString::fromUtf8(c.identifier), QString::fromUtf8(c.current)), c.expected)
            << c.identifier << " with " << c.current;
}

TEST(VoiceLanguage, JoinsBySpacingOfTheLanguage) {
    struct Case {
        const char* first;
        const char* second;
        const char* language;
        const char* joined;
    };
    const Case cases[] = {
        {"Hello", "world", "en", "Hello world"},
        {"Hello ", "world", "en", "Hello world"},
        {"Hello", " world", "en", "Hello world"},
        {"你好", "世界", "zh-Hans", "你好世界"},
        {"こんにちは", "世界", "ja", "こんにちは世界"},
        {"안녕", "세상", "ko", "안녕 세상"},
        {"", "world", "en", "world"},
        {"Hello", "", "en", "Hello"},
        // An identifier without a language code joins under itself.
        {"a", "b", "??", "a b"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VoiceLanguage::join(QString::fromUtf8(c.first), QString::fromUtf8(c.second),
                                      QString::fromUtf8(c.language)),
                  QString::fromUtf8(c.joined))
            << c.first << " + " << c.second;
    EXPECT_EQ(VoiceLanguage::joinCode("zh-Hans"), "zh");
    EXPECT_EQ(VoiceLanguage::joinCode("??"), "??");
}

TEST(VoiceLanguage, TidyDropsSpaceBeforeFullWidthMarks) {
    EXPECT_EQ(VoiceLanguage::tidy(QString::fromUtf8("你好 。")), QString::fromUtf8("你好。"));
    EXPECT_EQ(VoiceLanguage::tidy(QString::fromUtf8("好 \t， 走 ！")), QString::fromUtf8("好， 走！"));
    EXPECT_EQ(VoiceLanguage::tidy("go . on"), "go . on");
}

TEST(VoiceTranscript, CollectsClosedAndOpenResults) {
    struct Result {
        const char* text;
        bool isFinal;
    };
    struct Case {
        const char* language;
        std::vector<Result> results;
        QStringList partials;
        const char* final;
    };
    const Case cases[] = {
        // A newer open result replaces the older whole; the pending open
        // text belongs to the final one.
        {"en", {{"A", false}, {"B", false}, {"C", true}, {"D", false}}, {"A", "B", "C", "C D"}, "C D"},
        {"zh", {{"你好", true}, {"世界", true}}, {"你好", "你好世界"}, "你好世界"},
        {"en", {{"go", true}, {"on", true}}, {"go", "go on"}, "go on"},
        // An empty closed result keeps what was committed, clears the open.
        {"en", {{"go", true}, {"x", false}, {"", true}}, {"go", "go x", "go"}, "go"},
        {"en", {{"a", false}, {"ab", false}}, {"a", "ab"}, "ab"},
        {"en", {}, {}, ""},
    };
    for (const Case& c : cases) {
        VoiceTranscript t;
        t.language = QString::fromUtf8(c.language);
        QStringList partials;
        for (const Result& r : c.results)
            partials.append(t.add(QString::fromUtf8(r.text), r.isFinal));
        EXPECT_EQ(partials, c.partials);
        EXPECT_EQ(t.text(), QString::fromUtf8(c.final));
    }
}

TEST(LegacyTranscript, KeepsUtterancesByStartTime) {
    LegacyTranscript t;
    t.language = "en";
    t.add("A", std::nullopt);
    EXPECT_EQ(t.text(), "A");
    t.add("A2", 0.0);
    EXPECT_EQ(t.text(), "A2");
    EXPECT_TRUE(t.open.isEmpty());
    t.add("B", std::nullopt);
    EXPECT_EQ(t.text(), "A2 B");
    // Reported again with the same start: replaced, not added.
    t.add("A3", 0.0);
    EXPECT_EQ(t.closed.size(), 1u);
    EXPECT_EQ(t.text(), "A3");
    // A new start time is a new utterance, even out of order.
    t.add("C", 3.5);
    t.add("D", 1.0);
    EXPECT_EQ(t.text(), "A3 C D");
    // An empty finished utterance is not kept but empties the open text.
    t.add("E", std::nullopt);
    t.add("", 7.0);
    EXPECT_EQ(t.closed.size(), 3u);
    EXPECT_EQ(t.text(), "A3 C D");

    LegacyTranscript ja;
    ja.language = "ja";
    ja.add("こんにちは", 0.0);
    ja.add("世界", std::nullopt);
    EXPECT_EQ(ja.text(), QString::fromUtf8("こんにちは世界"));
}

} // namespace
