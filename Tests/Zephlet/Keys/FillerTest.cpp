#include "Zephlet/Keys/Filler.h"

#include <gtest/gtest.h>

TEST(FillerTest, BrowserAndMailSets) {
    EXPECT_EQ(Filler::browsers().size(), 11);
    EXPECT_EQ(Filler::mailApps().size(), 6);
    EXPECT_TRUE(Filler::browsers().contains(QStringLiteral("company.thebrowser.Browser")));
    EXPECT_TRUE(Filler::mailApps().contains(QStringLiteral("it.bloop.airmail2")));
    EXPECT_FALSE(Filler::browsers().contains(QStringLiteral("com.apple.mail")));
    EXPECT_FALSE(Filler::browsers().contains(QStringLiteral("com.google.chrome"))); // exact case only
}
