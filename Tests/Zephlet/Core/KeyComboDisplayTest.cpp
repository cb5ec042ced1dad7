#include "Zephlet/Core/HotKey.h"

#include <gtest/gtest.h>

#include <QKeySequence>

#include <vector>

#include "Support/InterfaceLanguage.h"

namespace {
constexpr quint32 kControl = KeyModifiers::control, kOption = KeyModifiers::option, kShift = KeyModifiers::shift,
                  kCommand = KeyModifiers::command;
const QString kLRI = QString(QChar(0x2066));
const QString kPDI = QString(QChar(0x2069));
} // namespace

// The names the desktop's menus write, never the other system's symbols.
TEST(KeyComboDisplayTest, FormsOfACombination) {
    struct Case {
        KeyCombo combo;
        QString display; // without the isolates
        QString spoken;
    };
    const std::vector<Case> cases = {
        {{17, kControl | kOption, QStringLiteral("T")}, QStringLiteral("Ctrl+Alt+T"), QStringLiteral("Ctrl Alt T")},
        // Modifiers in fixed order, whatever their bits' order.
        {{1, kCommand | kShift | kOption | kControl, QStringLiteral("s")}, QStringLiteral("Ctrl+Alt+Shift+Super+S"),
         QStringLiteral("Ctrl Alt Shift Super S")},
        {{49, kOption, QStringLiteral(" ")}, QStringLiteral("Alt+Space"), QStringLiteral("Alt Space")},
        {{123, kControl, QString()}, QStringLiteral("Ctrl+Left"), QStringLiteral("Ctrl Left")},
        {{116, kControl, QString()}, QStringLiteral("Ctrl+PgUp"), QStringLiteral("Ctrl PgUp")},
        {{122, 0, QString()}, QStringLiteral("F1"), QStringLiteral("F1")},
        // Return has no name of its own: the recorded text shows, uppercased.
        {{36, kCommand, QStringLiteral("ret")}, QStringLiteral("Super+RET"), QStringLiteral("Super RET")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.combo.displayString(), kLRI + c.display + kPDI) << c.spoken.toStdString();
        EXPECT_EQ(c.combo.spokenString(), c.spoken);
        for (const KeyCombo::Cap& cap : c.combo.caps()) EXPECT_FALSE(cap.symbol) << cap.name.toStdString();
    }
}

// Qt's own names, in the interface language as its menus write them.
TEST(KeyComboDisplayTest, KeyNamesFollowTheInterfaceLanguage) {
    struct Case {
        const char* code;
        KeyCombo combo;
        QString display;
    };
    const std::vector<Case> cases = {
        {"de", {9, kControl | kOption, QStringLiteral("v")}, QStringLiteral("Strg+Alt+V")},
        {"de", {49, kControl | kShift, QStringLiteral(" ")}, QStringLiteral("Strg+Umschalt+Leertaste")},
        {"en", {9, kControl | kOption, QStringLiteral("v")}, QStringLiteral("Ctrl+Alt+V")},
    };
    for (const Case& c : cases) {
        InterfaceLanguage language(QString::fromLatin1(c.code));
        EXPECT_EQ(c.combo.displayString(), kLRI + c.display + kPDI) << c.code;
    }
}

TEST(KeyComboDisplayTest, CapsAndKeyNames) {
    const KeyCombo combo{105, kShift, QStringLiteral("x")};
    EXPECT_EQ(combo.caps(), QList<KeyCombo::Cap>({{std::nullopt, QStringLiteral("Shift")},
                                                  {std::nullopt, QStringLiteral("F13")}}));
    EXPECT_EQ(KeyCombo::keyNames().size(), 30);
    EXPECT_FALSE(KeyCombo::keyNames().contains(36));
    // Every name is one Qt reads back as a single key.
    for (const QString& name : KeyCombo::keyNames())
        EXPECT_EQ(QKeySequence::fromString(name, QKeySequence::PortableText).count(), 1) << name.toStdString();
}
