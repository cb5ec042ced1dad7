#include "Zephlet/Core/UILanguage.h"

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
    const QList<Case> cases = {
        {{"pt-PT", "en-US"}, std::nullopt},
        {{"sv"}, QStringList{"en"}},
        {{}, QStringList{"en"}},
        {{"zh-TW"}, std::nullopt},
        {{"de-AT", "fr"}, std::nullopt},
        {{"sv", "fi", "ja-JP"}, std::nullopt}, // a later language is supported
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
    EXPECT_EQ(UILanguage::chooseLocalization({"zh-Hans", "en"}, {"sv"}), QStringLiteral("zh-Hans"));

    Defaults d;
    d.setStringList(kKey, {QStringLiteral("en")});
    UILanguage::activate(d, {QStringLiteral("ja-JP")});
    EXPECT_EQ(UILanguage::interfaceCode(), QStringLiteral("en"));
}

TEST(UILanguageTest, TextsFallBackToChineseDefault) {
    UILanguage::setInterfaceCode(QStringLiteral("zh-Hans"));
    L10n::reset();
    EXPECT_EQ(L10n::text("App", "app.name", QStringLiteral("泽弗")), QStringLiteral("泽弗"));
    UILanguage::setInterfaceCode(QStringLiteral("en"));
    L10n::reset();
    EXPECT_EQ(L10n::text("App", "app.name", QStringLiteral("泽弗")), QStringLiteral("Zephlet"));
    EXPECT_EQ(L10n::text("App", "missing.key", QStringLiteral("默认")), QStringLiteral("默认"));
    EXPECT_EQ(L10n::text("NoSuchTable", "k", QStringLiteral("默认")), QStringLiteral("默认"));
    UILanguage::setInterfaceCode(QString());
    L10n::reset();
}

} // namespace
