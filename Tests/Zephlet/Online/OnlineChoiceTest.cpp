/*
 * Drives the window that asks whether to translate online or on the device, and checks what each
 * way out leaves behind: the stored preference, the log events and the continuation given to show.
 * Further tests cover the notice text per provider and language, the cards and the notice as
 * widgets of their own, and the web address behind the learn-more link. Tests that switch the
 * interface language save the old code and put it back, since it is set globally.
 */
#include "Zephlet/Online/OnlineChoice.h"

#include <QDesktopServices>
#include <QTest>
#include <QWidget>

#include "Support/LogRecorder.h"
#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Support/UrlCatcher.h"
#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Core/UILanguage.h"
#include "Zephlet/Online/OnlineChoiceView.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Online/PrivacyPolicy.h"

namespace {

class OnlineChoiceTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        prefs = std::make_unique<Prefs>(store);
        online.setProviderForTesting(QStringLiteral("Cloudflare"));
        choice = std::make_unique<OnlineChoice>(prefs.get(), &online);
    }
    void TearDown() override {
        // The choice was given plain pointers to prefs and online, so it goes first, while both
        // still live and before the simulated desktop is taken down.
        choice.reset();
        SimTest::TearDown();
    }
    OnlineChoiceCards* cards() const { return choice->view()->cards(); }

    Defaults store;
    std::unique_ptr<Prefs> prefs;
    OnlineTranslation online;
    std::unique_ptr<OnlineChoice> choice;
};

TEST_F(OnlineChoiceTest, ChoosingOnlineStoresLogsClosesAndContinuesOnce) {
    LogRecorder log;
    int continued = 0;
    choice->show([&] { ++continued; });
    ASSERT_NE(choice->window(), nullptr);
    EXPECT_TRUE(choice->window()->isVisible());
    EXPECT_EQ(choice->window()->windowTitle(), QStringLiteral("Zephlet"));
    EXPECT_EQ(choice->window()->width(), 520);
    QTest::mouseClick(cards()->onlineCard(), Qt::LeftButton);
    // The click is handled synchronously: the preference, the closed window and the continuation
    // can be checked at once, without running the event loop.
    EXPECT_EQ(prefs->onlineTranslation(), std::optional<bool>(true));
    EXPECT_EQ(choice->window(), nullptr);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(log.names(), (QStringList{"online_choice_shown", "online_choice"}));
    EXPECT_EQ(log.last("online_choice"), (Log::Fields{{"online", "true"}}));
}

TEST_F(OnlineChoiceTest, ClosingWithoutAChoiceLeavesItUndecided) {
    LogRecorder log;
    int continued = 0;
    choice->show([&] { ++continued; });
    choice->window()->close(); // the close button
    // Closing lets the continuation run just as a choice does, but the preference stays nullopt,
    // which keeps "not asked yet" apart from a stored false.
    EXPECT_EQ(prefs->onlineTranslation(), std::nullopt);
    EXPECT_EQ(continued, 1);
    EXPECT_EQ(log.names(), (QStringList{"online_choice_shown", "online_choice_closed"}));
    // The question comes again, with a fresh continuation.
    choice->show([&] { continued += 10; });
    QTest::mouseClick(cards()->localCard(), Qt::LeftButton);
    EXPECT_EQ(prefs->onlineTranslation(), std::optional<bool>(false));
    // 1 from the close plus 10 from the second show. Had the first continuation been kept and run
    // again, the sum would be 12.
    EXPECT_EQ(continued, 11);
    EXPECT_EQ(log.last("online_choice"), (Log::Fields{{"online", "false"}}));
}

TEST_F(OnlineChoiceTest, ShowingAgainKeepsOneWindowAndTheNewContinuation) {
    LogRecorder log;
    QStringList ran;
    choice->show([&] { ran << "first"; });
    QWidget* window = choice->window();
    // The second show reuses the open window and logs nothing new, but its continuation takes the
    // place of the first, which then does not run.
    choice->show([&] { ran << "second"; });
    EXPECT_EQ(choice->window(), window);
    EXPECT_EQ(log.count("online_choice_shown"), 1);
    choice->choose(true);
    choice->window(); // gone
    EXPECT_EQ(ran, QStringList{"second"});
    // A choice made with no window open runs nothing more.
    choice->choose(false);
    EXPECT_EQ(ran, QStringList{"second"});
}

TEST_F(OnlineChoiceTest, NoticeNamesTheServiceAndSaysNothingIsKeptOnlyForTheRelay) {
    const QString saved = UILanguage::interfaceCode();
    UILanguage::setInterfaceCode(QStringLiteral("zh-Hans"));
    // The localized strings are reset after each change of the code, here and when it is restored,
    // so that the texts follow the language just set.
    L10n::reset();
    EXPECT_EQ(OnlineChoiceCards::noticeText(QStringLiteral("Cloudflare")),
              QStringLiteral("联网会把要翻的字发给 Cloudflare 的 AI，不保存、不拿去训练；设置里可改。"));
    // The promise that nothing is stored or used for training belongs to the Cloudflare text
    // above; with another provider the clause is left out.
    EXPECT_EQ(OnlineChoiceCards::noticeText(QStringLiteral("DeepL")),
              QStringLiteral("联网会把要翻的字发给 DeepL 的 AI；设置里可改。"));
    EXPECT_EQ(OnlineChoiceCards::noticeText(QString()), QStringLiteral("这个版本没有联网翻译：翻译只在本机进行。"));
    UILanguage::setInterfaceCode(saved);
    L10n::reset();
}

// A build without a relay names no service, recommends nothing that cannot
// work and says that online translation is not available.
TEST_F(OnlineChoiceTest, WithoutARelayOnlineIsNeitherNamedNorRecommended) {
    const QString saved = UILanguage::interfaceCode();
    // Both languages are run because the checks below look for the Chinese and the English
    // wording, and a text in one language could not trip the other's.
    for (const char* code : {"zh-Hans", "en"}) {
        SCOPED_TRACE(code);
        UILanguage::setInterfaceCode(QString::fromLatin1(code));
        L10n::reset();
        OnlineTranslation none;
        none.setProviderForTesting(std::nullopt);
        OnlineChoice window(prefs.get(), &none);
        window.show();
        OnlineChoiceCards* cards = window.view()->cards();
        const QString notice = OnlineChoiceCards::noticeText(QString());
        for (const QString& shown : {cards->onlineCard()->accessibleName(), notice}) {
            EXPECT_FALSE(shown.contains(QStringLiteral("推荐")) || shown.contains(QStringLiteral("recommended")))
                << shown.toStdString();
            EXPECT_FALSE(shown.contains(QStringLiteral(" 的 AI")) || shown.contains(QStringLiteral("'s AI")))
                << shown.toStdString();
        }
        EXPECT_TRUE(notice.contains(QStringLiteral("这个版本没有联网翻译")) ||
                    notice.contains(QStringLiteral("not available in this build")))
            << notice.toStdString();
        // The online card cannot be chosen; the on-device one can.
        EXPECT_FALSE(cards->onlineCard()->isEnabled());
        QTest::mouseClick(cards->onlineCard(), Qt::LeftButton);
        EXPECT_EQ(prefs->onlineTranslation(), std::nullopt);
        QTest::mouseClick(cards->localCard(), Qt::LeftButton);
        EXPECT_EQ(prefs->onlineTranslation(), std::optional<bool>(false));
        // Back to undecided, because prefs is shared by both rounds and the next one again expects
        // nullopt after the click on the disabled card.
        prefs->setOnlineTranslation(std::nullopt);
    }
    UILanguage::setInterfaceCode(saved);
    L10n::reset();
}

TEST_F(OnlineChoiceTest, CardsMarkOnlyTheSelectedOne) {
    OnlineChoiceCards none(QStringLiteral("Cloudflare"), std::nullopt, [](bool) {});
    EXPECT_FALSE(none.onlineCard()->selected());
    EXPECT_FALSE(none.localCard()->selected());
    std::optional<bool> chosen;
    OnlineChoiceCards local(QStringLiteral("Cloudflare"), false, [&](bool b) { chosen = b; });
    EXPECT_FALSE(local.onlineCard()->selected());
    EXPECT_TRUE(local.localCard()->selected());
    EXPECT_TRUE(local.localCard()->isChecked());
    // The card is already checked, yet the click still reports false through the callback, so
    // choosing the present setting again is passed on.
    local.localCard()->click();
    EXPECT_TRUE(local.localCard()->isChecked()); // a click never unmarks it
    EXPECT_EQ(chosen, std::optional<bool>(false));
}

TEST_F(OnlineChoiceTest, NoticeGoesOnOneRowOnlyWhenItFits) {
    NoticeWithLearnMore notice(QStringLiteral("短的说明"), QStringLiteral("s4"), QStringLiteral("about"), false);
    // The width of the size hint is taken as the exact one-row width, so one pixel less is the
    // first width that must wrap.
    const int oneRow = notice.sizeHint().width();
    EXPECT_TRUE(notice.fitsOnOneRow(oneRow));
    EXPECT_FALSE(notice.fitsOnOneRow(oneRow - 1));
    // Wrapped, the link goes under the text.
    notice.show();
    notice.resize(oneRow - 1, notice.heightForWidth(oneRow - 1));
    // On one row the top of the link is 0; wrapped, it is pushed down, and heightForWidth has to
    // grow to make room for it.
    EXPECT_GT(notice.link()->geometry().top(), 0);
    notice.resize(oneRow, notice.heightForWidth(oneRow));
    EXPECT_EQ(notice.link()->geometry().top(), 0);
    EXPECT_GT(notice.heightForWidth(oneRow - 1), notice.heightForWidth(oneRow));
}

TEST_F(OnlineChoiceTest, LearnMoreOpensThePrivacySectionInTheInterfaceLanguage) {
    const QString saved = UILanguage::interfaceCode();
    UILanguage::setInterfaceCode(QStringLiteral("ja"));
    UrlCatcher catcher;
    LearnMoreLink link(QStringLiteral("s4"), QStringLiteral("about"));
    link.click();
    UILanguage::setInterfaceCode(saved);
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl(QStringLiteral("https://zephlet.app/ja/privacy/#s4"))}));
}

TEST(PrivacyPolicy, Addresses) {
    const QString base = QStringLiteral("https://zephlet.app/");
    struct Case {
        const char* language;
        const char* expected;
    };
    // The language becomes a lower-case path segment, zh-Hans giving /zh-hans/. English has no
    // segment, and a code that is not an interface language, or an empty one, gets the English
    // address too.
    const Case cases[] = {
        {"ja", "https://zephlet.app/ja/privacy/#s4"},       {"zh-Hans", "https://zephlet.app/zh-hans/privacy/#s4"},
        {"pt-BR", "https://zephlet.app/pt-br/privacy/#s4"}, {"en", "https://zephlet.app/privacy/#s4"},
        {"en-GB", "https://zephlet.app/privacy/#s4"}, // not an interface language
        {"sv", "https://zephlet.app/privacy/#s4"},          {"", "https://zephlet.app/privacy/#s4"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrivacyPolicy::url(QStringLiteral("s4"), QString::fromUtf8(c.language)).toString(),
                  QString::fromUtf8(c.expected))
            << c.language;
    // An odd anchor is carried, encoded, never breaking out of the fragment.
    EXPECT_EQ(PrivacyPolicy::url(QStringLiteral("a b#c"), QStringLiteral("en")).toEncoded(),
              QByteArray("https://zephlet.app/privacy/#a%20b%23c"));

    // The packaging value, when it is a secure address; anything else falls
    // back to the maker's site.
    BundleInfo::setOverride(QStringLiteral("ZephletWebsiteURL"), QStringLiteral("https://example.org/site"));
    // The override keeps its own path: /site stays in front of the language segment, with a slash
    // put between them.
    EXPECT_EQ(PrivacyPolicy::url(QStringLiteral("s4"), QStringLiteral("fr")).toString(),
              QStringLiteral("https://example.org/site/fr/privacy/#s4"));
    for (const char* bad : {"http://example.org/", "javascript:alert(1)", "https:///", "file:///etc/"}) {
        BundleInfo::setOverride(QStringLiteral("ZephletWebsiteURL"), QString::fromUtf8(bad));
        EXPECT_EQ(PrivacyPolicy::websiteBase().toString(), base) << bad;
    }
    // Overrides stay in force until cleared, so they must not reach the tests that follow.
    BundleInfo::clearOverrides();
}

} // namespace
