// The keyboard map of other layouts and the plan of a key posted again,
// on keymaps made from layout names as setxkbmap makes them (the server's
// key codes of an evdev keyboard).
#include <gtest/gtest.h>

#include <xkbcommon/xkbcommon.h>

#include <map>
#include <memory>
#include <string>

#include "Platform/Linux/RepostPlan.h"
#include "Platform/Linux/X11Keys.h"
#include "Platform/Linux/XkbKeymap.h"

namespace {

using namespace Platform;
using namespace Platform::Linux;

// Core modifier bits.
constexpr std::uint16_t kShift = 1, kLock = 2, kControl = 4, kMod1 = 8, kNumLock = 16, kMod4 = 64, kMod5 = 128;
// Server key codes of an evdev keyboard by their US symbols.
// Keymaps by layout names, compiled once for the whole file.
const XkbKeymap* keymapOf(const char* layouts) {
    static std::map<std::string, std::unique_ptr<XkbKeymap>> made;
    auto& slot = made[layouts];
    if (!slot) slot = XkbKeymap::fromNames(layouts);
    return slot.get();
}

constexpr std::uint8_t kA = 38, kG = 42, kH = 43, kQ = 24, kE = 26, kY = 29, kApostrophe = 48, kBracket = 34,
                       kMinus = 20;

TEST(XkbKeymap, KeysTypeTheirLayoutsGroupAndLevel) {
    struct Case {
        const char* layouts;
        std::uint8_t xKey;
        std::uint16_t modifiers;
        int group;
        const char16_t* characters;
        const char16_t* ignoringModifiers;
        std::uint16_t keyCode; // the program's: the first group's symbol, else the place
    };
    const Case cases[] = {
        {"us", kA, 0, 0, u"a", u"a", KeyCode::a},
        {"us", kA, kShift, 0, u"A", u"a", KeyCode::a},
        {"us", kA, kLock, 0, u"A", u"a", KeyCode::a},
        // German: umlauts and ß where US has punctuation, Z and Y swapped.
        {"de", kApostrophe, 0, 0, u"ä", u"ä", 39},
        {"de", kApostrophe, kShift, 0, u"Ä", u"ä", 39},
        {"de", kBracket, 0, 0, u"ü", u"ü", 33},
        {"de", kMinus, 0, 0, u"ß", u"ß", 27},
        {"de", kY, 0, 0, u"z", u"z", 6},
        // AltGr (level three on Mod5).
        {"de", kQ, kMod5, 0, u"@", u"q", 12},
        {"de", kE, kMod5, 0, u"€", u"e", 14},
        // Two layouts: the group decides; the key code stays the place's.
        {"us,ru", kG, 0, 0, u"g", u"g", 5},
        {"us,ru", kG, 0, 1, u"п", u"п", 5},
        {"us,ru", kH, kShift, 1, u"Р", u"р", 4},
        {"us,ru", kG, kLock, 1, u"П", u"п", 5},
        // Ctrl keeps the letter (the flags say Ctrl).
        {"us,ru", kG, kControl, 1, u"п", u"п", 5},
    };
    for (const Case& c : cases) {
        const XkbKeymap* keymap = keymapOf(c.layouts);
        ASSERT_NE(keymap, nullptr) << c.layouts;
        const std::uint16_t state = XkbKeymap::stateWord(c.modifiers, c.group);
        const KeyEvent key = X11Keys::keyEventFor(keymap->typed(c.xKey, state), c.xKey, state);
        const QString where = QStringLiteral("%1 key %2 mods %3 group %4")
                                  .arg(QLatin1String(c.layouts))
                                  .arg(c.xKey)
                                  .arg(c.modifiers)
                                  .arg(c.group);
        EXPECT_EQ(key.characters.toString(), QString::fromUtf16(c.characters)) << qPrintable(where);
        EXPECT_EQ(key.charactersIgnoringModifiers.toString(), QString::fromUtf16(c.ignoringModifiers))
            << qPrintable(where);
        EXPECT_EQ(key.keyCode, c.keyCode) << qPrintable(where);
        // The key keeps what it was typed as.
        EXPECT_EQ(key.nativeKey, c.xKey);
        EXPECT_EQ(key.nativeState, state);
        EXPECT_EQ(key.has(KeyFlags::control), (c.modifiers & kControl) != 0) << qPrintable(where);
    }
}

TEST(XkbKeymap, FindsTheStrokeOfASymbolInAGroup) {
    struct Case {
        const char* layouts;
        std::uint32_t keysym;
        int group;
        std::optional<std::uint8_t> xKey;
        std::uint16_t modifiers;
    };
    const Case cases[] = {
        {"us", XKB_KEY_a, 0, kA, 0},
        {"us", XKB_KEY_A, 0, kA, kShift},
        {"de", XKB_KEY_at, 0, kQ, kMod5},
        {"de", XKB_KEY_adiaeresis, 0, kApostrophe, 0},
        {"us,ru", XKB_KEY_Cyrillic_pe, 1, kG, 0},
        {"us,ru", XKB_KEY_Cyrillic_pe, 0, std::nullopt, 0},
        {"us,ru", XKB_KEY_x, 1, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        const XkbKeymap* keymap = keymapOf(c.layouts);
        ASSERT_NE(keymap, nullptr);
        const auto stroke = keymap->strokeFor(c.keysym, c.group);
        ASSERT_EQ(stroke.has_value(), c.xKey.has_value()) << c.layouts << " " << std::hex << c.keysym;
        if (!stroke) continue;
        EXPECT_EQ(stroke->xKey, *c.xKey) << c.layouts << " " << std::hex << c.keysym;
        EXPECT_EQ(stroke->modifiers, c.modifiers) << c.layouts << " " << std::hex << c.keysym;
    }
    EXPECT_EQ(keymapOf("us,ru")->groupCount(), 2);
    EXPECT_EQ(XkbKeymap::fromNames("no-such-layout"), nullptr);
}

TEST(RepostPlan, TypesWithTheModifiersAndGroupOfTheKeyAndRestoresTheUsers) {
    using Step = RepostPlan::Step;
    using K = Step::Kind;
    // Shift_L, Shift_R, Control_L, Alt_L, Super_L, ISO_Level3_Shift, and
    // the locks, which are never pressed for a post.
    constexpr std::uint8_t shiftL = 50, shiftR = 62, ctrl = 37, alt = 64, super = 133, level3 = 92, numLock = 77,
                           caps = 66;
    const std::vector<XcbKeyboardMap::ModifierKey> keys = {
        {shiftL, kShift}, {shiftR, kShift}, {ctrl, kControl}, {alt, kMod1},
        {super, kMod4},   {level3, kMod5},  {numLock, kNumLock}, {caps, kLock},
    };
    struct Case {
        const char* name;
        std::uint16_t modifiers;
        std::optional<int> group;
        std::vector<std::uint8_t> held;
        int groupNow;
        std::vector<Step> before;
        std::vector<Step> after;
    };
    const Case cases[] = {
        {"plain", 0, 0, {}, 0, {}, {}},
        // A queued 'x' while the user now holds Shift for 'A': let go for
        // the x, pressed again for the user's A.
        {"heldShiftKept", 0, 0, {shiftL}, 0, {{K::release, shiftL}}, {{K::press, shiftL}}},
        {"shiftedWithShiftHeld", kShift, 0, {shiftR}, 0, {}, {}},
        {"shifted", kShift, 0, {}, 0, {{K::press, shiftL}}, {{K::release, shiftL}}},
        {"altGrWhileCtrlHeld",
         kMod5,
         0,
         {ctrl},
         0,
         {{K::release, ctrl}, {K::press, level3}},
         {{K::release, level3}, {K::press, ctrl}}},
        {"pasteWithShiftAndAltHeld",
         kControl,
         std::nullopt,
         {alt, shiftL},
         1,
         {{K::release, shiftL}, {K::release, alt}, {K::press, ctrl}},
         {{K::release, ctrl}, {K::press, shiftL}, {K::press, alt}}},
        {"secondGroup", 0, 1, {}, 0, {{K::lockGroup, 1}}, {{K::lockGroup, 0}}},
        {"firstGroupWhileSecondLocked", kShift, 0, {}, 1, {{K::press, shiftL}, {K::lockGroup, 0}},
         {{K::release, shiftL}, {K::lockGroup, 1}}},
        // The locks toggle: typed with Num Lock or Caps Lock on, nothing is
        // pressed for them, and a lock key down is left alone.
        {"locksIgnored", kNumLock | kLock, 0, {numLock}, 0, {}, {}},
        {"superHeldForPlainKey", 0, std::nullopt, {super}, 0, {{K::release, super}}, {{K::press, super}}},
    };
    for (const Case& c : cases) {
        KeyboardNow now;
        for (std::uint8_t key : c.held)
            now.down[key / 8] |= std::uint8_t(1u << (key % 8));
        now.group = c.groupNow;
        now.lockedGroup = c.groupNow;
        const RepostPlan plan = planRepost(c.modifiers, c.group, keys, now, kLock | kNumLock);
        EXPECT_EQ(plan.before, c.before) << c.name;
        EXPECT_EQ(plan.after, c.after) << c.name;
    }
}

} // namespace
