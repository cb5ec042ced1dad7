#include "Zephlet/Keys/Filler.h"

#include <gtest/gtest.h>

TEST(FillerTest, BrowserAndMailSets) {
    EXPECT_TRUE(Filler::browsers().contains(QStringLiteral("company.thebrowser.Browser")));
    EXPECT_TRUE(Filler::mailApps().contains(QStringLiteral("it.bloop.airmail2")));
    EXPECT_FALSE(Filler::browsers().contains(QStringLiteral("com.apple.mail")));
    EXPECT_FALSE(Filler::browsers().contains(QStringLiteral("com.google.chrome"))); // exact case only
}

TEST(FillerTest, ListsHoldThisDesktopsIdentifiersToo) {
    struct Case {
        const QSet<QString>& list;
        const char* id;
        bool member;
    };
    const Case cases[] = {
        {Filler::browsers(), "Google-chrome", true},
        {Filler::browsers(), "firefox", true},
        {Filler::chromiumBrowsers(), "Chromium", true},
        {Filler::chromiumBrowsers(), "firefox", false},
        {Filler::mailApps(), "org.mozilla.thunderbird", true},
        {Filler::mailApps(), "Evolution", true},
        {Filler::returnSendsApps(), "TelegramDesktop", true},
        {Filler::returnSendsApps(), "com.slack.Slack", true},
        {Filler::returnSendsApps(), "org.mozilla.thunderbird", false},
        {Filler::terminals(), "gnome-terminal-server", true},
        {Filler::terminals(), "org.kde.konsole", true},
        {Filler::alwaysPasteApps(), "net.whatsapp.WhatsApp", true},
        {Filler::alwaysPasteApps(), "desktop.WhatsApp", false},
        {Filler::writeApps(), "ru.keepcoder.Telegram", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.list.contains(QString::fromUtf8(c.id)), c.member) << c.id;
    // The lists keep the identifiers they started with.
    EXPECT_TRUE(Filler::terminals().contains(QStringLiteral("com.termius-dmg.mac")));
    EXPECT_FALSE(Filler::isTerminal(std::nullopt));
    EXPECT_TRUE(Filler::isTerminal(QStringLiteral("com.apple.Terminal")));
}

TEST(FillerTest, WebContent) {
    EXPECT_TRUE(Filler::isWebContent(QStringLiteral("com.apple.Safari"), std::nullopt));
    EXPECT_TRUE(Filler::isWebContent(QStringLiteral("net.whatsapp.WhatsApp"), std::nullopt));
    EXPECT_TRUE(Filler::isWebContent(QStringLiteral("com.microsoft.teams2"), std::nullopt));
    EXPECT_FALSE(Filler::isWebContent(QStringLiteral("org.example.Notes"), std::nullopt));
    EXPECT_FALSE(Filler::isWebContent(QStringLiteral("org.example.Notes"), QStringLiteral("/nonexistent")));
}
