#include "Platform/Linux/Cld2LanguageRecognition.h"

#include <gtest/gtest.h>

#include "Support/SimTest.h"
#include "Zephlet/Text/LanguageDetect.h"

namespace {

using Platform::Linux::Cld2LanguageRecognition;

const QString kEnglish = QStringLiteral("The meeting has been moved to Thursday afternoon, please let everyone know.");
const QString kSpanish =
    QString::fromUtf8("La reunión se ha trasladado al jueves por la tarde, avisa a todos por favor.");
const QString kSimplified = QString::fromUtf8("会议改到星期四下午了，请通知大家。");
const QString kTraditional = QString::fromUtf8("會議改到星期四下午了，請通知大家。");
const QString kJapanese = QString::fromUtf8("会議は木曜日の午後に変更されました。皆さんに伝えてください。");

TEST(Cld2LanguageRecognitionTest, OrdinarySentences) {
    Cld2LanguageRecognition adapter;
    Platform::LanguageRecognition& cld2 = adapter;
    const QList<std::pair<QString, QString>> cases = {
        {kEnglish, "en"}, {kSpanish, "es"}, {kSimplified, "zh-Hans"}, {kTraditional, "zh-Hant"}, {kJapanese, "ja"},
    };
    for (const auto& [text, language] : cases) {
        const auto h = cld2.dominantLanguage(text);
        ASSERT_TRUE(h) << text.toStdString();
        EXPECT_EQ(h->language, language) << text.toStdString();
        EXPECT_GT(h->probability, 0.8) << text.toStdString();
        EXPECT_LE(h->probability, 1.0);
    }
    const auto longText = cld2.dominantLanguage(kEnglish.repeated(2000)); // read from its beginning
    ASSERT_TRUE(longText);
    EXPECT_EQ(longText->language, "en");
    EXPECT_FALSE(cld2.dominantLanguage(QStringLiteral("12:30 / 45")));
    EXPECT_FALSE(cld2.dominantLanguage(QString()));
}

TEST(Cld2LanguageRecognitionTest, ConstraintsHintsAndSpelling) {
    Cld2LanguageRecognition adapter;
    Platform::LanguageRecognition& cld2 = adapter;
    // Only candidates are answered, in the caller's spelling.
    auto h = cld2.dominantLanguage(kSpanish, {"en", "es"});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->language, "es");
    EXPECT_GT(h->probability, 0.9);
    h = cld2.dominantLanguage(kSpanish, {"en", "fr"}, {{"en", 0.2}, {"fr", 0.8}});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->language, "fr"); // no evidence for either: the prior decides
    EXPECT_NEAR(h->probability, 0.8, 1e-9);
    h = cld2.dominantLanguage(QString::fromUtf8("Hei, hvordan har du det i dag? Jeg har det bra."), {"en", "no"});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->language, "no");
    // Characters only one Chinese form has decide between the two; a text
    // of characters both forms share leaves it to the hints.
    h = cld2.dominantLanguage(QString::fromUtf8("这个软件很好用"), {"zh-Hant", "zh-Hans"});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->language, "zh-Hans");
    h = cld2.dominantLanguage(QString::fromUtf8("這個軟體很好用"), {"zh-Hans", "zh-Hant"});
    ASSERT_TRUE(h);
    EXPECT_EQ(h->language, "zh-Hant");
    for (const QString& preferred : {QStringLiteral("zh-Hans"), QStringLiteral("zh-Hant")}) {
        QMap<QString, double> hints = {{"zh-Hans", 0.25}, {"zh-Hant", 0.25}, {"ja", 0.25}};
        hints[preferred] = 0.5;
        h = cld2.dominantLanguage(QString::fromUtf8("我今天用 iPhone 拍了照片"), {"zh-Hans", "zh-Hant", "ja"}, hints);
        ASSERT_TRUE(h);
        EXPECT_EQ(h->language, preferred);
    }
    EXPECT_EQ(Cld2LanguageRecognition::keyForCode("iw"), "he");
    EXPECT_EQ(Cld2LanguageRecognition::keyForCode("zh"), "zh-Hans");
    EXPECT_EQ(Cld2LanguageRecognition::keyForCode("zh-Hant"), "zh-Hant");
    EXPECT_EQ(Cld2LanguageRecognition::keyForCode("sr-ME"), "sr");
    EXPECT_EQ(Cld2LanguageRecognition::keyForCode("un"), "");
}

// CLD2 stops at control characters and noncharacters and leaves its
// answer unset; text from elsewhere holds them anyway (a relay reply with
// "\0\a" in it). The language of the rest still counts, and nothing is read
// from an answer CLD2 never gave.
TEST(Cld2LanguageRecognitionTest, OddCharactersAreReadAsSpaces) {
    Cld2LanguageRecognition adapter;
    Platform::LanguageRecognition& cld2 = adapter;
    const QString sentence = QStringLiteral("Please send me the report before the meeting on Thursday afternoon.");
    auto spliced = [&](const QString& odd) {
        return sentence.left(6) + odd + sentence.mid(6, 20) + odd + sentence.mid(26) + odd;
    };
    const QList<std::pair<const char*, QString>> odd = {
        {"NUL and BEL", QString(QChar(0)) + QChar(7)},
        {"escape", QString(QChar(0x1B)) + "[31m"},
        {"vertical tab", QString(QChar(0x0B))},
        {"delete", QString(QChar(0x7F))},
        {"C1 control", QString(QChar(0x85))},
        {"noncharacter U+FDD0", QString(QChar(0xFDD0))},
        {"noncharacter U+FFFE", QString(QChar(0xFFFE))},
        {"noncharacter U+1FFFF", QString::fromUcs4(U"\U0001FFFF", 1)},
        {"lone high surrogate", QString(QChar(0xD83D))},
        {"lone low surrogate", QString(QChar(0xDE00))},
        {"line breaks and tabs", QStringLiteral("\r\n\t")},
    };
    for (const auto& [name, chars] : odd) {
        const auto free = cld2.dominantLanguage(spliced(chars));
        ASSERT_TRUE(free) << name;
        EXPECT_EQ(free->language, "en") << name;
        EXPECT_GT(free->probability, 0.8) << name;
        const auto among = cld2.dominantLanguage(spliced(chars), {"de", "en", "fr"}, {{"de", 0.6}, {"en", 0.2}});
        ASSERT_TRUE(among) << name;
        EXPECT_EQ(among->language, "en") << name;
    }
    // Nothing but odd characters, or nothing at all: no reading.
    for (const QString& empty : {QString(), QString(QChar(0)), QString(QChar(7)).repeated(50),
                                 QString(QChar(0xD800)) + QChar(0xFFFF), QStringLiteral("\t\n\r ")}) {
        EXPECT_FALSE(cld2.dominantLanguage(empty));
        EXPECT_FALSE(cld2.dominantLanguage(empty, {"en", "fr"}));
    }
    // A text cut at the read limit between the halves of a surrogate pair.
    const QString longText = sentence.repeated(2000).left(64 * 1024 - 1) + QString::fromUcs4(U"\U0001F600", 1);
    const auto cut = cld2.dominantLanguage(longText);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->language, "en");
}

// One short word common to many languages (a loan word, a brand, an
// abbreviation) is no evidence against the languages the caller prefers;
// a sentence still is.
TEST(Cld2LanguageRecognitionTest, AWordOrTwoLeaveTheDecisionToThePriors) {
    Cld2LanguageRecognition adapter;
    Platform::LanguageRecognition& cld2 = adapter;
    const QStringList among = {"en", "fr", "de", "es", "zh-Hans"};
    for (const char* word : {"taxi", "menu", "hotel", "pizza", "API", "OK", "Internet"}) {
        for (const QString& preferred : {QStringLiteral("fr"), QStringLiteral("de")}) {
            QMap<QString, double> hints = {{"en", 0.1}, {"fr", 0.1}, {"de", 0.1}, {"es", 0.1}, {"zh-Hans", 0.3}};
            hints[preferred] = 0.4;
            const auto h = cld2.dominantLanguage(QString::fromLatin1(word), among, hints);
            ASSERT_TRUE(h) << word;
            EXPECT_LT(h->probability, 0.9) << word << " " << h->language.toStdString();
        }
        const auto free = cld2.dominantLanguage(QString::fromLatin1(word));
        if (free) {
            EXPECT_LT(free->probability, 0.9) << word;
        }
    }
    const QMap<QString, double> frenchFirst = {{"fr", 0.5}, {"en", 0.1}, {"de", 0.1}, {"es", 0.1}, {"zh-Hans", 0.2}};
    const auto sentence = cld2.dominantLanguage(kEnglish, among, frenchFirst);
    ASSERT_TRUE(sentence);
    EXPECT_EQ(sentence->language, "en");
    EXPECT_GT(sentence->probability, 0.9);
    // Two characters already tell the Chinese forms apart.
    const auto traditional = cld2.dominantLanguage(QString::fromUtf8("會議"), {"zh-Hans", "zh-Hant", "ja", "ko"},
                                                   {{"zh-Hans", 0.5}, {"zh-Hant", 0.2}, {"ja", 0.2}, {"ko", 0.1}});
    ASSERT_TRUE(traditional);
    EXPECT_EQ(traditional->language, "zh-Hant");
    EXPECT_GE(traditional->probability, 0.9);
}

// The whole detection on the real recogniser.
class RealRecognitionServices : public Platform::Sim::SimServices {
public:
    Platform::LanguageRecognition& languageRecognition() override { return m_cld2; }

private:
    Cld2LanguageRecognition m_cld2;
};

TEST(Cld2LanguageRecognitionTest, DetectOnOrdinarySentences) {
    auto previous = Platform::Services::install(std::make_unique<RealRecognitionServices>());
    const QStringList supported = {"en", "es", "fr", "de", "ja", "ko", "zh-Hans", "zh-Hant"};
    const QList<std::pair<QString, QString>> cases = {
        {kEnglish, "en"},         {kSpanish, "es"},
        {kSimplified, "zh-Hans"}, {kTraditional, "zh-Hant"},
        {kJapanese, "ja"},        {QStringLiteral("ok"), "en"}, // unsure, and only the foreign language fits
    };
    for (const auto& [text, language] : cases)
        EXPECT_EQ(LanguageDetect::detect(text, supported, std::nullopt, "zh-Hans", "en"), language)
            << text.toStdString();
    // One short word keeps the language the user was writing in; a sentence
    // is recognised whatever came before.
    for (const QString& previous : {QStringLiteral("fr"), QStringLiteral("de"), QStringLiteral("es")}) {
        for (const char* word : {"taxi", "menu", "hotel", "pizza", "API"}) {
            const QString text = QString::fromLatin1(word);
            EXPECT_EQ(LanguageDetect::detect(text, supported, previous, "zh-Hans", "en"), previous) << word;
            EXPECT_EQ(LanguageDetect::detect(text, supported, previous, "de", "en"), previous) << word;
        }
        EXPECT_EQ(LanguageDetect::detect(kEnglish, supported, previous, "zh-Hans", "en"), "en");
        EXPECT_EQ(LanguageDetect::detect(kSpanish, supported, "de", "zh-Hans", "en"), "es");
    }
    // Without a previous language only the foreign one fits Latin letters.
    EXPECT_EQ(LanguageDetect::detect("taxi", supported, std::nullopt, "zh-Hans", "en"), "en");
    Platform::Services::install(std::move(previous));
}

} // namespace
