/*
 * Checks the list of languages offered for translation, from the engine's identifiers to the menu.
 * Engine identifiers are first reduced to the program's own, then joined with languages only the
 * online service covers, and the result is sorted and recorded on loading. Menu building starts
 * from such a list, orders it and makes sure the current choice is in it. The fixture sets the
 * default locale to English and the interface to Chinese, so a name shows which of the two it came
 * from.
 */
#include "Zephlet/Text/LanguageOptions.h"

#include <QLocale>

#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/UILanguage.h"

namespace {

// English names for the list's sort keys, Chinese for the interface.
class LanguageOptionsTest : public SimTest {
protected:
    // The old locale and interface code are saved before either is changed. Both are process-wide
    // and would otherwise carry over into later tests.
    void SetUp() override {
        SimTest::SetUp();
        m_locale = QLocale();
        m_interface = UILanguage::interfaceCode();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        UILanguage::setInterfaceCode(QStringLiteral("zh-Hans"));
        L10n::reset();
    }
    void TearDown() override {
        QLocale::setDefault(m_locale);
        UILanguage::setInterfaceCode(m_interface);
        L10n::reset();
        SimTest::TearDown();
    }
    static QStringList ids(const QList<LanguageOption>& list) {
        QStringList out;
        for (const auto& option : list)
            out.append(option.id);
        return out;
    }
    // Points into the given list, so the list must outlive the result; null if the id is absent.
    static const LanguageOption* find(const QList<LanguageOption>& list, const QString& id) {
        for (const auto& option : list)
            if (option.id == id) return &option;
        return nullptr;
    }

private:
    QLocale m_locale;
    QString m_interface;
};

// The United States and Brazil are the plain forms of English and Portuguese and lose their
// region, while en-GB and pt-PT stay separate choices.
TEST_F(LanguageOptionsTest, EngineIdentifiersBecomeTheProgramsOwn) {
    const struct {
        const char* given;
        const char* expected;
    } cases[] = {
        {"en-US", "en"}, {"en-GB", "en-GB"}, {"zh-CN", "zh-Hans"}, {"zh-TW", "zh-Hant"}, {"ja-JP", "ja"},
        {"pt-BR", "pt"}, {"pt-PT", "pt-PT"}, {"es", "es"},         {"!!", "!!"},        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguageOptions::identifier(QString::fromUtf8(c.given)), QString::fromUtf8(c.expected)) << c.given;
}

TEST_F(LanguageOptionsTest, TheDeviceListGainsWhatOnlyOnlineTranslationServes) {
    // The engine may name a language twice; the second es must not make a second row.
    const auto list = LanguageOptions::options({"en", "es", "ca", "pt", "es"});
    for (const char* id : {"en", "es", "ca", "pt"}) {
        ASSERT_TRUE(find(list, id)) << id;
        EXPECT_FALSE(find(list, id)->onlineOnly) << id;
    }
    for (const char* id : {"zh-Hans", "zh-Hant", "ja", "ko", "sv", "ar", "hi"}) {
        ASSERT_TRUE(find(list, id)) << id;
        EXPECT_TRUE(find(list, id)->onlineOnly) << id;
    }
    EXPECT_EQ(ids(list).count("es"), 1);
    EXPECT_FALSE(find(list, "pt-BR")); // Portuguese is offered once, on the device
    // Sorted by name, online-only ones by their name with the note.
    EXPECT_LT(ids(list).indexOf("ca"), ids(list).indexOf("en"));
    EXPECT_LT(ids(list).indexOf("en"), ids(list).indexOf("es"));

    // Once the engine lists Swedish, the device entry takes the place of the online-only one
    // instead of joining it.
    const auto withSwedish = LanguageOptions::options({"en", "sv"});
    EXPECT_EQ(ids(withSwedish).count("sv"), 1);
    EXPECT_FALSE(find(withSwedish, "sv")->onlineOnly);
}

TEST_F(LanguageOptionsTest, LoadRecordsTheListAndSurvivesAnEmptyEngine) {
    sim().translation().setSupportedLanguages({"en-US", "zh-CN", "zh-TW", "en-GB", "ja-JP"});
    auto loaded = probe(LanguageOptions::load());
    // Loading is asynchronous: the value may be read only after the pending work has run and the
    // probe is done.
    time().runPending();
    ASSERT_TRUE(loaded->done);
    EXPECT_EQ(LanguageOptions::loadedIDs(), ids(*loaded->value));
    EXPECT_FALSE(find(*loaded->value, "zh-Hant")->onlineOnly);
    EXPECT_FALSE(find(*loaded->value, "en-GB")->onlineOnly);

    sim().translation().setSupportedLanguages({});
    auto empty = probe(LanguageOptions::load());
    time().runPending();
    ASSERT_TRUE(empty->done);
    for (const auto& option : *empty->value)
        EXPECT_TRUE(option.onlineOnly) << option.id.toStdString();
    // The recorded ids are replaced, not added to, so nothing from the first load remains.
    EXPECT_EQ(LanguageOptions::loadedIDs().size(), LanguageOptions::onlineLanguages().size());
}

// The target flag matters for bare en: as a target it names the variety produced, 英语（美国）, as a
// source just 英语. Arabic drops its region in both roles, and unknown codes show as they are.
TEST_F(LanguageOptionsTest, Names) {
    const struct {
        const char* id;
        bool target;
        QString expected;
    } cases[] = {
        {"auto", false, QStringLiteral("自动检测")},
        {"auto", true, QStringLiteral("自动检测")},
        {"en", true, QStringLiteral("英语（美国）")},
        {"en", false, QStringLiteral("英语")},
        {"en-GB", false, QStringLiteral("英语（英国）")},
        {"en-GB", true, QStringLiteral("英语（英国）")},
        {"en-US", true, QStringLiteral("英语（美国）")}, // the locale's own name, which reads the same
        {"ar-SA", true, QStringLiteral("阿拉伯语")},
        {"ar-EG", false, QStringLiteral("阿拉伯语")},
        {"qqq", true, QStringLiteral("qqq")},
        {"!!", false, QStringLiteral("!!")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LanguagePair::name(QString::fromUtf8(c.id), c.target), c.expected) << c.id;
    EXPECT_EQ(LanguageOptions::displayName("ar-EG"), "Arabic");
    EXPECT_EQ(LanguageOptions::displayName("qqq"), "qqq");
    EXPECT_EQ(LanguageOptions::displayName("!!"), "!!");
    // The language name follows the English locale and the note the Chinese interface, hence the
    // mixed text.
    EXPECT_EQ((LanguageOption{"sv", true}.name()), QStringLiteral("Swedish（仅联网）"));
}

// With the flag set, en-GB is dropped beside en. Chinese and English lead whatever order was
// given.
TEST_F(LanguageOptionsTest, MenuOrderAndThinning) {
    const QList<LanguageOption> given = {{"en", false}, {"en-GB", false}, {"zh-Hans", false},
                                         {"zh-Hant", false}, {"ko", false}, {"sv", true}};
    EXPECT_EQ(ids(LanguagePair::menu(given, true)), QStringList({"zh-Hans", "en", "ko", "zh-Hant", "sv"}));
    EXPECT_EQ(ids(LanguagePair::menu(given, false)), QStringList({"zh-Hans", "en", "en-GB", "ko", "zh-Hant", "sv"}));
    // The rest by name in the interface language (Chinese: 阿 before 瑞).
    EXPECT_EQ(ids(LanguagePair::menu({{"sv", false}, {"ar", false}, {"it", false}}, false)),
              QStringList({"it", "ar", "sv"}));
}

// Neither auto nor an id already listed changes the list. An unlisted choice is put first and not
// marked online-only, so the menu can still show what is selected.
TEST_F(LanguageOptionsTest, TheCurrentChoiceStaysOffered) {
    const QList<LanguageOption> given = {{"en", false}, {"ja", true}};
    EXPECT_EQ(LanguagePair::options(given, "auto"), given);
    EXPECT_EQ(LanguagePair::options(given, "ja"), given);
    const auto added = LanguagePair::options(given, "xx-Other");
    ASSERT_EQ(added.size(), 3);
    EXPECT_EQ(added.first(), (LanguageOption{"xx-Other", false}));
}

} // namespace
