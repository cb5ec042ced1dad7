#include "Zephlet/Core/HotKey.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
constexpr quint32 kControl = KeyModifiers::control, kOption = KeyModifiers::option, kShift = KeyModifiers::shift,
                  kCommand = KeyModifiers::command;
const QString kLRI = QString(QChar(0x2066));
const QString kPDI = QString(QChar(0x2069));
} // namespace

TEST(KeyComboDisplayTest, FormsOfACombination) {
    struct Case {
        KeyCombo combo;
        QString display; // without the isolates
        QString symbols; // without the isolates
        QString spoken;
    };
    const std::vector<Case> cases = {
        {{17, kControl | kOption, QStringLiteral("T")},
         QStringLiteral("⌃ control + ⌥ option + T"),
         QStringLiteral("⌃⌥T"),
         QStringLiteral("control option T")},
        // Modifiers in fixed order, whatever their bits' order.
        {{1, kCommand | kShift | kOption | kControl, QStringLiteral("s")},
         QStringLiteral("⌃ control + ⌥ option + ⇧ shift + ⌘ command + S"),
         QStringLiteral("⌃⌥⇧⌘S"),
         QStringLiteral("control option shift command S")},
        {{49, kOption, QStringLiteral(" ")}, QStringLiteral("⌥ option + space"), QStringLiteral("⌥space"),
         QStringLiteral("option space")},
        {{123, kControl, QString()}, QStringLiteral("⌃ control + ←"), QStringLiteral("⌃←"),
         QStringLiteral("control ←")},
        {{122, 0, QString()}, QStringLiteral("F1"), QStringLiteral("F1"), QStringLiteral("F1")},
        // Return has no name of its own: the recorded text shows, uppercased.
        {{36, kCommand, QStringLiteral("ret")}, QStringLiteral("⌘ command + RET"), QStringLiteral("⌘RET"),
         QStringLiteral("command RET")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.combo.displayString(), kLRI + c.display + kPDI) << c.spoken.toStdString();
        EXPECT_EQ(c.combo.symbolString(), kLRI + c.symbols + kPDI) << c.spoken.toStdString();
        EXPECT_EQ(c.combo.spokenString(), c.spoken);
    }
}

TEST(KeyComboDisplayTest, CapsAndKeyNames) {
    const KeyCombo combo{105, kShift, QStringLiteral("x")};
    EXPECT_EQ(combo.caps(), QList<KeyCombo::Cap>({{QStringLiteral("⇧"), QStringLiteral("shift")},
                                                  {std::nullopt, QStringLiteral("F13")}}));
    EXPECT_EQ(KeyCombo::keyNames().size(), 30);
    EXPECT_FALSE(KeyCombo::keyNames().contains(36));
}
