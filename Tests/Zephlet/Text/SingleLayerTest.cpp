/*
 * Checks which characters make a text count as holding Chinese, Japanese or Korean script, where
 * one such character among others is enough and punctuation, emoji and unpaired surrogates do not
 * count.
 */
#include "Zephlet/Text/SingleLayer.h"

#include <gtest/gtest.h>

TEST(SingleLayerTest, HasCJKScript) {
    struct Case {
        QString text;
        bool cjk;
    };
    // Several rows sit on both sides of a range limit, such as U+FFDC and U+FFDD or U+323AF and
    // U+323B0, so a limit moved by one fails here. The rows above U+FFFF also need surrogate pairs
    // to be read as one character.
    const Case cases[] = {
        {QString(), false},
        {QStringLiteral("hello, world"), false},
        {QStringLiteral("abc 中"), true},
        {QStringLiteral("ひらがな"), true},
        {QStringLiteral("한국어"), true},
        {QStringLiteral("ｱ"), true},     // U+FF71 half-width katakana
        {QString(QChar(0x3004)), false}, // just before 々
        {QString(QChar(0x3005)), true},  // 々
        {QString(QChar(0x3008)), false}, // 〈 is punctuation
        {QString(QChar(0xFF65)), false}, // just before the half-width range
        {QString(QChar(0xFFDC)), true},
        {QString(QChar(0xFFDD)), false},
        {QString::fromUcs4(U"\U00020000"), true}, // extension B
        {QString::fromUcs4(U"\U000323AF"), true},
        {QString::fromUcs4(U"\U000323B0"), false},
        {QString::fromUcs4(U"\U0001F600"), false}, // emoji
        {QString(QChar(0xD840)), false},           // lone surrogate
    };
    for (const Case& c : cases)
        EXPECT_EQ(SingleLayer::hasCJKScript(c.text), c.cjk) << c.text.toStdString();
}
