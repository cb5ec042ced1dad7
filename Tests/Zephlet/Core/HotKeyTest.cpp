#include "Zephlet/Core/HotKey.h"

#include <QJsonDocument>

#include <vector>

#include "Platform/KeyEvent.h"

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

TEST(KeyComboTest, FromKeyNeedsCtrlAltOrSuperAndATypedCharacter) {
    namespace F = Platform::KeyFlags;
    struct Case {
        const char* name;
        quint16 code;
        quint64 flags;
        std::optional<QString> characters;
        std::optional<KeyCombo> combo;
    };
    const std::vector<Case> cases = {
        {"Shift+A", 0, F::shift, QStringLiteral("a"), std::nullopt},
        {"A alone", 0, 0, QStringLiteral("a"), std::nullopt},
        {"Caps Lock is no modifier", 0, F::capsLock, QStringLiteral("a"), std::nullopt},
        {"Ctrl+Shift+A", 0, F::control | F::shift, QStringLiteral("a"), KeyCombo{0, 0x1200, "A"}},
        {"Ctrl+Return", 36, F::control, QStringLiteral("\r"), std::nullopt},
        {"Ctrl+Tab", 48, F::control, QStringLiteral("\t"), std::nullopt},
        {"Alt+Escape", 53, F::option, QStringLiteral("\x1b"), std::nullopt},
        {"Alt+q", 12, F::option, QStringLiteral("q"), KeyCombo{12, 0x800, "Q"}},
        {"Super+K", 40, F::command, QStringLiteral("k"), KeyCombo{40, 0x100, "K"}},
        {"Ctrl+Alt+B", 11, F::control | F::option, QStringLiteral("b"), KeyCombo{11, 0x1800, "B"}},
        {"all four", 17, F::control | F::option | F::command | F::shift, QStringLiteral("t"),
         KeyCombo{17, 0x1b00, "T"}},
        {"a dead key with no character", 39, F::control, std::nullopt, std::nullopt},
        {"an empty character", 39, F::control, QString(), std::nullopt},
        {"Ctrl+Alt+ß upper-cases to SS", 27, F::control | F::option, QStringLiteral("ß"),
         KeyCombo{27, 0x1800, "SS"}},
        {"Ctrl+Alt+Cyrillic letter", 1, F::control | F::option, QStringLiteral("ы"), KeyCombo{1, 0x1800, "Ы"}},
        {"Ctrl+Alt+Space", 49, F::control | F::option, QStringLiteral(" "), KeyCombo{49, 0x1800, " "}},
        {"Ctrl+Alt+Up (a function-key character)", 126, F::control | F::option, QStringLiteral("\uF700"),
         KeyCombo{126, 0x1800, "\uF700"}},
        {"a format character", 0, F::control, QStringLiteral("\u200D"), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeyCombo::fromKey(c.code, c.flags, c.characters), c.combo) << c.name;
}
