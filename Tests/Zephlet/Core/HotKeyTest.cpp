#include "Zephlet/Core/HotKey.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

QJsonValue json(const char* text) { return QJsonDocument::fromJson(text).object(); }

TEST(KeyComboTest, JsonRoundTripAndForm) {
    const KeyCombo combo{17, 6144, QStringLiteral("T")};
    EXPECT_EQ(QJsonDocument(combo.toJson()).toJson(QJsonDocument::Compact),
              QByteArray(R"({"key":"T","keyCode":17,"modifiers":6144})"));
    EXPECT_EQ(KeyCombo::fromJson(combo.toJson()), combo);
    const KeyCombo big{4294967295u, 0, QString()};
    EXPECT_EQ(KeyCombo::fromJson(big.toJson()), big);
}

TEST(KeyComboTest, UndecodableForms) {
    const char* cases[] = {
        R"({"keyCode":17,"modifiers":4096})",                   // no key
        R"({"modifiers":4096,"key":"T"})",                      // no keyCode
        R"({"keyCode":17,"key":"T"})",                          // no modifiers
        R"({"keyCode":"17","modifiers":4096,"key":"T"})",       // number as text
        R"({"keyCode":17,"modifiers":4096,"key":5})",           // key not text
        R"({"keyCode":-1,"modifiers":4096,"key":"T"})",         // negative
        R"({"keyCode":17.5,"modifiers":4096,"key":"T"})",       // fraction
        R"({"keyCode":4294967296,"modifiers":4096,"key":"T"})", // past 32 bits
    };
    for (const char* c : cases)
        EXPECT_FALSE(KeyCombo::fromJson(json(c))) << c;
    EXPECT_FALSE(KeyCombo::fromJson(QJsonValue(17)));
    EXPECT_FALSE(KeyCombo::fromJson(QJsonValue()));
}

TEST(HotKeyIDTest, RawValues) {
    ASSERT_EQ(HotKeyIDs::all().size(), 5);
    for (quint32 raw = 1; raw <= 5; ++raw) {
        EXPECT_EQ(HotKeyIDs::rawValue(HotKeyIDs::all()[raw - 1]), raw);
        EXPECT_EQ(HotKeyIDs::fromRawValue(raw), HotKeyIDs::all()[raw - 1]);
    }
    EXPECT_FALSE(HotKeyIDs::fromRawValue(0));
    EXPECT_FALSE(HotKeyIDs::fromRawValue(6));
}

} // namespace
