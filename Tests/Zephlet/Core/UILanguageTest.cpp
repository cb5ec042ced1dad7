#include "Zephlet/Core/UILanguage.h"

#include <QFileInfo>

#include <gtest/gtest.h>

#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Localized.h"

namespace {

const QString kKey = QStringLiteral("AppleLanguages");

TEST(UILanguageTest, FollowingTheSystem) {
    struct Case {
        QStringList system;
        std::optional<QStringList> stored; // nothing: key removed
    };
    // Languages without texts of their own are not reached by the system's
    // lookup: English is forced for them.
    const QStringList shipped = UILanguage::available();
    const bool germanOrFrench = shipped.contains("de") || shipped.contains("fr");
    const QList<Case> cases = {
        {{"pt-PT", "en-US"}, std::nullopt},
        {{"sv"}, QStringList{"en"}},
        {{}, QStringList{"en"}},
        {{"zh-TW"}, std::nullopt},
        {{"de-AT", "fr"}, germanOrFrench ? std::nullopt : std::optional<QStringList>(QStringList{"en"})},
        {{"sv", "fi", "zh-CN"}, std::nullopt}, // a later language is available
    };
    for (const Case& c : cases) {
        Defaults d;
        d.setStringList(kKey, {QStringLiteral("stale")});
        UILanguage::apply(QStringLiteral("system"), d, c.system);
        EXPECT_EQ(d.stringList(kKey), c.stored) << c.system.join(',').toStdString();
    }
}

TEST(UILanguageTest, ExplicitChoiceIsStoredAsGivenAndSwitchingBackUndoesIt) {
    Defaults d;
    UILanguage::apply(QStringLiteral("fr"), d, {QStringLiteral("en-US")});
    EXPECT_EQ(d.stringList(kKey), QStringList{QStringLiteral("fr")});
    UILanguage::apply(QStringLiteral("xx-unknown"), d, {});
    EXPECT_EQ(d.stringList(kKey), QStringList{QStringLiteral("xx-unknown")});
    UILanguage::apply(QStringLiteral("system"), d, {QStringLiteral("en-US")});
    EXPECT_FALSE(d.contains(kKey));
}

TEST(UILanguageTest, BestFitPrefersScriptThenLanguage) {
    const QStringList codes = {"zh-Hans", "zh-Hant", "en", "pt-BR"};
    EXPECT_EQ(UILanguage::bestFit(codes, {"zh-HK"}), QStringLiteral("zh-Hant"));
    EXPECT_EQ(UILanguage::bestFit(codes, {"zh-CN"}), QStringLiteral("zh-Hans"));
    EXPECT_EQ(UILanguage::bestFit(codes, {"pt-PT"}), QStringLiteral("pt-BR"));
    EXPECT_EQ(UILanguage::bestFit(codes, {"sv", "en-GB"}), QStringLiteral("en"));
    EXPECT_EQ(UILanguage::bestFit(codes, {"sv"}), std::nullopt);
}

TEST(UILanguageTest, SystemLanguagesFromLocaleEnvironment) {
    using UILanguage::systemLanguagesFrom;
    EXPECT_EQ(systemLanguagesFrom("", "", "", "pt_BR.UTF-8"), QStringList{"pt-BR"});
    EXPECT_EQ(systemLanguagesFrom("fr:de_DE", "", "", "en_US.UTF-8"), QStringList({"fr", "de-DE", "en-US"}));
    EXPECT_EQ(systemLanguagesFrom("", "ja_JP.UTF-8", "de_DE", "en_US"), QStringList{"ja-JP"});
    EXPECT_EQ(systemLanguagesFrom("", "", "de_DE@euro", "en_US"), QStringList{"de-DE"});
    EXPECT_EQ(systemLanguagesFrom("fr", "C", "", ""), QStringList{});
    EXPECT_EQ(systemLanguagesFrom("", "", "", ""), QStringList{});
}

TEST(UILanguageTest, LocalizationInForce) {
    EXPECT_EQ(UILanguage::chooseLocalization({}, {"fr"}), QStringLiteral("en"));
    EXPECT_EQ(UILanguage::chooseLocalization({"zh-Hans", "en", "fr"}, {"fr-CA", "en"}), QStringLiteral("fr"));
    // A user who reads none of them gets English, not the source texts.
    EXPECT_EQ(UILanguage::chooseLocalization({"zh-Hans", "en"}, {"sv"}), QStringLiteral("en"));

    Defaults d;
    d.setStringList(kKey, {QStringLiteral("en")});
    UILanguage::activate(d, {QStringLiteral("ja-JP")});
    EXPECT_EQ(UILanguage::interfaceCode(), QStringLiteral("en"));
}

TEST(UILanguageTest, OnlyLanguagesWhoseTextsShipAreAvailable) {
    using UILanguage::availableFrom;
    EXPECT_EQ(availableFrom({}), QStringList({"zh-Hans", "zh-Hant"}));
    EXPECT_EQ(availableFrom({"en"}), QStringList({"zh-Hans", "zh-Hant", "en"}));
    EXPECT_EQ(availableFrom({"fr", "en", "xx"}), QStringList({"zh-Hans", "zh-Hant", "en", "fr"})); // picker order
    const QStringList shipped = UILanguage::available();
    for (const UILanguage::Language& l : UILanguage::languages()) {
        const bool chinese = l.code.startsWith(QLatin1String("zh-"));
        EXPECT_EQ(shipped.contains(l.code), chinese || QFileInfo::exists(":/l10n/" + l.code)) << l.code.toStdString();
    }
    EXPECT_TRUE(shipped.contains(QStringLiteral("en")));
}

// The language in force at a launch, as the entry point settles it, and the
// texts the user then reads.
TEST(UILanguageTest, EachUserReadsAShippedLanguage) {
    const struct {
        QString choice;
        QStringList system;
        QString inForce;
        QString title; // "choice.title" of table Online
    } cases[] = {
        {"system", {"zh-CN"}, "zh-Hans", "翻译用哪种方式？"},
        {"system", {"zh-TW"}, "zh-Hant", "翻譯用哪種方式？"},
        {"system", {"zh-HK", "en"}, "zh-Hant", "翻譯用哪種方式？"},
        {"system", {"sv-SE"}, "en", "How should Zephlet translate?"},
        {"system", {"sv", "zh-CN"}, "zh-Hans", "翻译用哪种方式？"},
        {"system", {"de-DE"}, "de", "Wie soll Zephlet übersetzen?"},
        {"system", {"ja-JP"}, "ja", "Zephlet の翻訳方法は？"},
        {"system", {"pt-PT"}, "pt-BR", "Como o Zephlet deve traduzir?"}, // the same language code
        {"system", {"ar-EG"}, "ar", "كيف تريد أن يترجم Zephlet؟"},
        {"system", {}, "en", "How should Zephlet translate?"},
        {"zh-Hant", {"en-US"}, "zh-Hant", "翻譯用哪種方式？"},
        // A chosen language replaces the system's list.
        {"en", {"zh-CN"}, "en", "How should Zephlet translate?"},
        {"sv", {"zh-CN"}, "en", "How should Zephlet translate?"},
        {"de", {"zh-CN"}, "de", "Wie soll Zephlet übersetzen?"},
    };
    const QString saved = UILanguage::interfaceCode();
    for (const auto& c : cases) {
        SCOPED_TRACE((c.choice + " / " + c.system.join(',')).toStdString());
        Defaults d;
        UILanguage::apply(c.choice, d, c.system);
        UILanguage::activate(d, c.system);
        L10n::reset();
        EXPECT_EQ(UILanguage::interfaceCode(), c.inForce);
        EXPECT_EQ(L10n::text("Online", "choice.title", QStringLiteral("翻译用哪种方式？")), c.title);
    }
    UILanguage::setInterfaceCode(saved);
    L10n::reset();
}

TEST(UILanguageTest, TextsFallBackToChineseDefault) {
    UILanguage::setInterfaceCode(QStringLiteral("zh-Hans"));
    L10n::reset();
    EXPECT_EQ(L10n::text("Online", "choice.title", QStringLiteral("翻译用哪种方式？")), QStringLiteral("翻译用哪种方式？"));
    UILanguage::setInterfaceCode(QStringLiteral("en"));
    L10n::reset();
    EXPECT_EQ(L10n::text("Online", "choice.title", QStringLiteral("翻译用哪种方式？")),
              QStringLiteral("How should Zephlet translate?"));
    EXPECT_EQ(L10n::text("App", "missing.key", QStringLiteral("默认")), QStringLiteral("默认"));
    EXPECT_EQ(L10n::text("NoSuchTable", "k", QStringLiteral("默认")), QStringLiteral("默认"));
    UILanguage::setInterfaceCode(QString());
    L10n::reset();
}

} // namespace
