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
    Platform::Services::install(std::move(previous));
}

} // namespace
