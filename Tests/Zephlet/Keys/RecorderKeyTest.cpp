/*
 * Feeds hand-built Qt key presses through RecorderKey::from and then RecorderKey::combo, and
 * compares what comes out with the expected KeyCombo, or with nullopt where the press makes no hot
 * key. One table drives it: each row gives a key, modifiers and text, and its name is printed when
 * the comparison fails.
 */
#include "Zephlet/Keys/RecorderKey.h"

#include <QKeyEvent>

#include <vector>

#include "Support/SimTest.h"

namespace {

using RecorderKeyTest = SimTest;

// Without the desktop's keyboard map (offscreen, the simulated desktop) the
// recorder reads Qt's key and text; Ctrl is control, Alt option, Super
// (Qt's Meta) command, as the hot keys name them.
TEST_F(RecorderKeyTest, QtKeysMakeTheCombinationsTheDesktopGrabs) {
    struct Case {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        std::optional<KeyCombo> combo;
    };
    // The second number of a combo adds up the modifiers: Super gives 0x100, Alt 0x800 and
    // Ctrl+Alt 0x1800, so Ctrl is worth 0x1000, and 0x1200 for Ctrl+Shift leaves 0x200 for Shift.
    // The label follows the key, not the text: Ctrl+Shift+A types a control character yet reads A.
    const std::vector<Case> cases = {
        {"Ctrl+Shift+A types a control character", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, "\x01",
         KeyCombo{0, 0x1200, "A"}},
        {"Alt+q", Qt::Key_Q, Qt::AltModifier, "q", KeyCombo{12, 0x800, "Q"}},
        {"Super+K", Qt::Key_K, Qt::MetaModifier, "k", KeyCombo{40, 0x100, "K"}},
        {"Ctrl+Alt+B", Qt::Key_B, Qt::ControlModifier | Qt::AltModifier, "\x02", KeyCombo{11, 0x1800, "B"}},
        {"Ctrl+Shift+1 offscreen: Qt names the shifted symbol, which has no code", Qt::Key_Exclam, Qt::ControlModifier | Qt::ShiftModifier, "!",
         std::nullopt},
        {"Ctrl+Alt+Space", Qt::Key_Space, Qt::ControlModifier | Qt::AltModifier, " ", KeyCombo{49, 0x1800, " "}},
        {"Ctrl+Alt+Up without text", Qt::Key_Up, Qt::ControlModifier | Qt::AltModifier, "",
         KeyCombo{126, 0x1800, QString(QChar(0xF700))}},
        {"Ctrl+Return", Qt::Key_Return, Qt::ControlModifier, "\r", std::nullopt},
        {"Ctrl+Tab without text", Qt::Key_Tab, Qt::ControlModifier, "", std::nullopt},
        {"Shift+A", Qt::Key_A, Qt::ShiftModifier, "A", std::nullopt},
        {"an unknown key", Qt::Key_F24, Qt::ControlModifier | Qt::AltModifier, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, c.text);
        EXPECT_EQ(RecorderKey::combo(RecorderKey::from(event)), c.combo) << c.name;
    }
}

} // namespace
