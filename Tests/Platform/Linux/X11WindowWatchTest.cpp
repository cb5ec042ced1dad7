#include "Platform/Linux/X11WindowWatch.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

using Platform::Linux::X11WindowWatch;

namespace {

TEST(X11WindowWatchTest, WhatWindowPropertiesAndThePortalSay) {
    EXPECT_EQ(X11WindowWatch::variantIsDark("dark"), true);
    EXPECT_EQ(X11WindowWatch::variantIsDark("dark\n"), true);
    EXPECT_EQ(X11WindowWatch::variantIsDark("light"), false);
    EXPECT_EQ(X11WindowWatch::variantIsDark("Dark"), false); // GTK writes it in lower case only
    EXPECT_EQ(X11WindowWatch::variantIsDark(""), std::nullopt);

    EXPECT_EQ(X11WindowWatch::schemeIsDark(QVariant(uint(1))), true);
    EXPECT_EQ(X11WindowWatch::schemeIsDark(QVariant(uint(0))), false);
    EXPECT_EQ(X11WindowWatch::schemeIsDark(QVariant(uint(2))), false);
    // Read() wraps the value in one more variant.
    EXPECT_EQ(X11WindowWatch::schemeIsDark(QVariant::fromValue(QDBusVariant(QVariant(uint(1))))), true);
    EXPECT_EQ(X11WindowWatch::schemeIsDark(
                  QVariant::fromValue(QDBusVariant(QVariant::fromValue(QDBusVariant(QVariant(uint(1))))))),
              true);
    EXPECT_EQ(X11WindowWatch::schemeIsDark(QVariant(QStringLiteral("1"))), std::nullopt);
    EXPECT_EQ(X11WindowWatch::schemeIsDark(QVariant()), std::nullopt);
}

TEST(X11WindowWatchTest, WithoutX11ItReportsNothing) {
    // The tests run offscreen: no X11 connection to follow windows on.
    X11WindowWatch watch;
    int heard = 0;
    auto a = watch.onWindowChanged(1234, [&](Platform::WindowWatch::Change) { ++heard; });
    auto b = watch.onDesktopChanged([&] { ++heard; });
    EXPECT_FALSE(a.isActive());
    EXPECT_FALSE(b.isActive());
    EXPECT_FALSE(watch.isDark(1234));
}

} // namespace
