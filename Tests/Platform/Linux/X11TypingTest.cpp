#include <QGuiApplication>

#include <gtest/gtest.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>
#include <atspi/atspi-constants.h>

#include <limits>

#include "Platform/GlobalHotKeys.h"
#include "Platform/Linux/AtspiAccessibility.h"
#include "Platform/Linux/AtspiTerms.h"
#include "Platform/InputSources.h"
#include "Platform/Linux/InputMethodEngines.h"
#include "Platform/Linux/LinuxKeyboard.h"
#include "Platform/Linux/X11Keys.h"
#include "Platform/Linux/XTestKeys.h"

namespace {

using namespace Platform;
using namespace Platform::Linux;

TEST(X11Keys, KeysymsAndProgramKeyCodesConvertBothWays) {
    struct Case {
        std::uint32_t keysym;
        std::uint16_t keyCode;
    };
    const Case cases[] = {
        {XK_a, KeyCode::a},         {XK_v, KeyCode::v},         {XK_Return, KeyCode::returnKey},
        {XK_Tab, KeyCode::tab},     {XK_space, KeyCode::space}, {XK_BackSpace, KeyCode::deleteBackward},
        {XK_Escape, KeyCode::escape}, {XK_Delete, KeyCode::deleteForward}, {XK_KP_Enter, KeyCode::keypadEnter},
        {XK_Left, KeyCode::left},   {XK_Up, KeyCode::up},       {XK_t, 17},
        {XK_F1, 122},               {XK_Home, 115},             {XK_1, 18},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11Keys::keyCodeForKeysym(c.keysym), c.keyCode) << std::hex << c.keysym;
        EXPECT_EQ(X11Keys::keysymForKeyCode(c.keyCode), c.keysym) << c.keyCode;
    }
    // Upper case and shifted symbols sit on the same keys.
    EXPECT_EQ(X11Keys::keyCodeForKeysym(XK_A), KeyCode::a);
    EXPECT_EQ(X11Keys::keyCodeForKeysym(XK_exclam), X11Keys::keyCodeForKeysym(XK_1));
    EXPECT_EQ(X11Keys::keyCodeForKeysym(XK_question), X11Keys::keyCodeForKeysym(XK_slash));
    // Keys the program has no code for.
    EXPECT_EQ(X11Keys::keyCodeForKeysym(XK_Shift_L), std::nullopt);
    EXPECT_EQ(X11Keys::keysymForKeyCode(10), std::nullopt);
}

TEST(X11Keys, ModifiersMapOntoThePcKeyboard) {
    using namespace HotKeyModifiers;
    struct Case {
        std::uint32_t hotKey;
        std::uint16_t mask;
    };
    const Case cases[] = {
        {control, X11Keys::controlMask},
        {option, X11Keys::mod1Mask},
        {command, X11Keys::mod4Mask},
        {shift, X11Keys::shiftMask},
        {control | option | shift, X11Keys::controlMask | X11Keys::mod1Mask | X11Keys::shiftMask},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X11Keys::maskForHotKeyModifiers(c.hotKey), c.mask) << c.hotKey;
        EXPECT_EQ(X11Keys::hotKeyModifiersForMask(c.mask), c.hotKey) << c.mask;
    }
    // The fn layer has no X11 counterpart; Caps and Num Lock are no hot-key bits.
    EXPECT_EQ(X11Keys::maskForHotKeyModifiers(control | function), std::nullopt);
    EXPECT_EQ(X11Keys::hotKeyModifiersForMask(X11Keys::lockMask | 16), 0u);

    EXPECT_EQ(X11Keys::flagsForMask(X11Keys::controlMask | X11Keys::lockMask, KeyCode::a),
              KeyFlags::control | KeyFlags::capsLock);
    EXPECT_EQ(X11Keys::flagsForMask(X11Keys::shiftMask, KeyCode::left), KeyFlags::shift | KeyFlags::function);
    const X11Keys::ModifierKeys keys = X11Keys::modifierKeysForFlags(KeyFlags::command | KeyFlags::option);
    EXPECT_TRUE(keys.super && keys.alt);
    EXPECT_FALSE(keys.control || keys.shift);
}

TEST(X11Keys, KeysymsTypeTheirCharacters) {
    EXPECT_EQ(X11Keys::charactersForKeysym(XK_a).toString(), QStringLiteral("a"));
    EXPECT_EQ(X11Keys::charactersForKeysym(XK_udiaeresis).toString(), QStringLiteral("ü"));
    EXPECT_EQ(X11Keys::charactersForKeysym(XK_Return).toString(), QStringLiteral("\r"));
    EXPECT_TRUE(X11Keys::charactersForKeysym(XK_Left).isEmpty());
    EXPECT_TRUE(X11Keys::isModifierKeysym(XK_Control_L));
    EXPECT_TRUE(X11Keys::isModifierKeysym(XK_Num_Lock));
    EXPECT_FALSE(X11Keys::isModifierKeysym(XK_a));
}

TEST(AtspiTerms, OffsetsConvertBetweenCharactersAndUtf16) {
    // "a😀b": the emoji is one character and two UTF-16 units.
    const QString text = QStringLiteral("a\U0001F600b");
    struct Case {
        qint64 characters;
        qint64 utf16;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 3}, Case{3, 4}}) {
        EXPECT_EQ(AtspiTerms::utf16Offset(text, c.characters), c.utf16);
        EXPECT_EQ(AtspiTerms::characterOffset(text, c.utf16), c.characters);
    }
    // Past the end, clamped.
    EXPECT_EQ(AtspiTerms::utf16Offset(text, 9), 4);
    EXPECT_EQ(AtspiTerms::characterOffset(text, 9), 3);
    EXPECT_EQ(AtspiTerms::utf16Range(text, 1, 2), (AXRange{1, 2}));
    EXPECT_EQ(AtspiTerms::utf16Range(text, 2, 1), (AXRange{1, 2}));
    EXPECT_EQ(AtspiTerms::characterRange(text, AXRange{1, 3}), (AtspiTerms::CharacterRange{1, 3}));
}

TEST(AtspiTerms, RolesReadAsTheProgramsRoles) {
    struct Case {
        AtspiTerms::RoleFacts facts;
        const char* role;
    };
    const Case cases[] = {
        {{ATSPI_ROLE_TEXT, true, false, true}, "AXTextField"},
        {{ATSPI_ROLE_TEXT, false, true, true}, "AXTextArea"},
        {{ATSPI_ROLE_ENTRY, false, false, true}, "AXTextField"},
        {{ATSPI_ROLE_PASSWORD_TEXT, true, false, true}, "AXTextField"},
        {{ATSPI_ROLE_COMBO_BOX, false, false, false}, "AXComboBox"},
        {{ATSPI_ROLE_FRAME, false, false, false}, "AXWindow"},
        {{ATSPI_ROLE_DIALOG, false, false, false}, "AXWindow"},
        {{ATSPI_ROLE_PUSH_BUTTON, false, false, false}, "AXButton"},
        {{ATSPI_ROLE_SCROLL_PANE, false, false, false}, "AXScrollArea"},
        {{ATSPI_ROLE_PARAGRAPH, false, false, true}, "AXTextArea"},
        {{ATSPI_ROLE_PANEL, false, false, false}, "AXGroup"},
    };
    for (const Case& c : cases) EXPECT_EQ(AtspiTerms::roleName(c.facts), QLatin1String(c.role)) << c.facts.role;
    EXPECT_TRUE(AtspiTerms::isPasswordRole(ATSPI_ROLE_PASSWORD_TEXT));
    EXPECT_FALSE(AtspiTerms::isPasswordRole(ATSPI_ROLE_TEXT));
}

TEST(AtspiTerms, TheCaretAtTheEndStandsAfterTheLastCharacter) {
    using R = AtspiTerms::PixelRect;
    // Inside the text: the caret's own character, narrowed to a line.
    EXPECT_EQ(AtspiTerms::caretRect(R{40, 10, 8, 17}, R{32, 10, 8, 17}), (R{40, 10, 0, 17}));
    // At the end: nothing, or no height, at the caret; after the one before.
    EXPECT_EQ(AtspiTerms::caretRect(std::nullopt, R{32, 10, 8, 17}), (R{40, 10, 0, 17}));
    EXPECT_EQ(AtspiTerms::caretRect(R{0, 0, 0, 0}, R{32, 10, 8, 17}), (R{40, 10, 0, 17}));
    // An empty field with nothing to measure.
    EXPECT_EQ(AtspiTerms::caretRect(std::nullopt, std::nullopt), std::nullopt);
    // Extents another application made up: an edge past what any screen
    // holds is no caret, and reading it overflows nothing.
    constexpr int kMax = std::numeric_limits<int>::max();
    EXPECT_EQ(AtspiTerms::caretRect(std::nullopt, R{kMax, 10, kMax - 3, 17}), std::nullopt);
    EXPECT_EQ(AtspiTerms::caretRect(std::nullopt, R{kMax - 8, 10, 8, 17}), (R{kMax, 10, 0, 17}));
    EXPECT_EQ(AtspiTerms::caretRect(std::nullopt, R{std::numeric_limits<int>::min(), 10, 8, 17}),
              (R{std::numeric_limits<int>::min() + 8, 10, 0, 17}));
}

TEST(InputMethodEngines, PlainLayoutsReadAsLayoutsOtherEnginesCompose) {
    struct Case {
        const char* framework;
        const char* engine;
        const char* source;
    };
    const Case cases[] = {
        {"fcitx5", "keyboard-us", "com.apple.keylayout.us"},
        {"fcitx5", "keyboard-de-neo", "com.apple.keylayout.de-neo"},
        {"fcitx5", "pinyin", "org.freedesktop.inputmethod.fcitx5.pinyin"},
        {"fcitx", "fcitx-keyboard-fr", "com.apple.keylayout.fr"},
        {"fcitx", "mozc", "org.freedesktop.inputmethod.fcitx.mozc"},
        {"ibus", "xkb:us::eng", "com.apple.keylayout.us"},
        {"ibus", "xkb:de:nodeadkeys:ger", "com.apple.keylayout.de-nodeadkeys"},
        {"ibus", "libpinyin", "org.freedesktop.inputmethod.ibus.libpinyin"},
    };
    for (const Case& c : cases) {
        const QString id = InputMethodEngines::sourceID({QString::fromLatin1(c.framework), QString::fromLatin1(c.engine)});
        EXPECT_EQ(id, QLatin1String(c.source)) << c.engine;
        // Only the layouts count as plain typing.
        EXPECT_EQ(id.startsWith(kKeyboardLayoutPrefix), QByteArray(c.source).startsWith("com.apple.keylayout."));
    }
}

TEST(X11Typing, OwnKeysAreRecognisedOnceAndOnlyForAWhile) {
    OwnKeyLedger ledger;
    ledger.record(38, true, 7, 100.0);
    ledger.record(38, false, 7, 100.0);
    EXPECT_EQ(ledger.take(38, false, 100.1), 7);
    EXPECT_EQ(ledger.take(38, false, 100.1), std::nullopt); // used up
    EXPECT_EQ(ledger.take(39, true, 100.1), std::nullopt);  // another key
    EXPECT_EQ(ledger.take(38, true, 103.0), std::nullopt);  // too old
}

TEST(X11Typing, WithoutX11NothingIsGrabbedPostedOrRead) {
    if (QGuiApplication::platformName() == QLatin1String("xcb")) GTEST_SKIP() << "runs on a real X11 display";
    LinuxKeyboard keyboard;
    EXPECT_EQ(keyboard.registerHotKey(17, HotKeyModifiers::control, 1, 1), std::nullopt);
    KeyEvent key;
    key.keyCode = KeyCode::a;
    EXPECT_FALSE(keyboard.post(key));
    EXPECT_FALSE(keyboard.xtest().postPasteKeystroke());
    EXPECT_EQ(keyboard.makeTap([](const TapEvent&) { return false; }), nullptr);
    EXPECT_EQ(keyboard.systemShortcuts(), std::nullopt);
}

} // namespace
