#include "Zephlet/Core/DefaultHotKeys.h"

#include <gtest/gtest.h>

#include <set>

namespace {
constexpr quint32 kCtrl = KeyModifiers::control;
constexpr quint32 kAlt = KeyModifiers::option;
constexpr quint32 kShift = KeyModifiers::shift;
constexpr quint32 kSuper = KeyModifiers::command;
KeyCombo combo(quint32 keyCode, quint32 modifiers) { return KeyCombo{keyCode, modifiers, QString()}; }
} // namespace

// No candidate is a combination applications or the desktop use, and no
// two hot keys share one, so moving along never takes another's key.
TEST(DefaultHotKeysTest, CandidatesAreFreeOfApplicationKeysAndDistinct) {
    std::set<std::pair<quint32, quint32>> seen;
    for (HotKeyID id : HotKeyIDs::all()) {
        ASSERT_FALSE(DefaultHotKeys::candidates(id).isEmpty());
        for (const KeyCombo& c : DefaultHotKeys::candidates(id)) {
            EXPECT_FALSE(DefaultHotKeys::usedByApplications(c)) << c.menuHint().toStdString();
            EXPECT_TRUE(seen.insert({c.keyCode, c.modifiers}).second) << c.menuHint().toStdString();
            EXPECT_TRUE(DefaultHotKeys::isCandidate(id, KeyCombo{c.keyCode, c.modifiers, QStringLiteral("x")}));
        }
    }
}

TEST(DefaultHotKeysTest, CombinationsApplicationsUse) {
    const struct {
        KeyCombo combo;
        bool used;
    } cases[] = {
        {combo(1, kCtrl), true},                  // Save
        {combo(17, kCtrl | kShift), true},        // reopen a tab
        {combo(9, kCtrl), true},                  // Paste
        {combo(3, kAlt), true},                   // a menu
        {combo(118, kAlt), true},                 // close a window
        {combo(37, kSuper), true},                // lock
        {combo(0, 0), true},                      // a plain letter
        {combo(0, kShift), true},
        {combo(17, kCtrl | kAlt), true},          // a terminal
        {combo(37, kCtrl | kAlt), true},          // lock
        {combo(117, kCtrl | kAlt), true},         // log out
        {combo(123, kCtrl | kAlt), true},         // workspaces
        {combo(122, kCtrl | kAlt), true},         // a virtual terminal
        {combo(1, kCtrl | kAlt), false},
        {combo(49, kCtrl | kAlt), false},
        {combo(17, kCtrl | kAlt | kShift), false},
        {combo(17, kSuper | kAlt), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultHotKeys::usedByApplications(c.combo), c.used) << c.combo.menuHint().toStdString();
}

// The next candidate skips taken ones, starts after the given one, and
// runs out.
TEST(DefaultHotKeysTest, NextFreeCandidate) {
    const QList<KeyCombo>& bar = DefaultHotKeys::candidates(HotKeyID::inputBar);
    auto none = [](const KeyCombo&) { return false; };
    auto firstTaken = [&](const KeyCombo& c) { return c == bar[0]; };
    auto all = [](const KeyCombo&) { return true; };
    EXPECT_EQ(DefaultHotKeys::next(HotKeyID::inputBar, std::nullopt, none), bar[0]);
    EXPECT_EQ(DefaultHotKeys::next(HotKeyID::inputBar, std::nullopt, firstTaken), bar[1]);
    EXPECT_EQ(DefaultHotKeys::next(HotKeyID::inputBar, bar[0], none), bar[1]);
    EXPECT_EQ(DefaultHotKeys::next(HotKeyID::inputBar, bar.last(), none), std::nullopt);
    EXPECT_EQ(DefaultHotKeys::next(HotKeyID::inputBar, std::nullopt, all), std::nullopt);
    // A combination outside the list has nothing after it.
    EXPECT_EQ(DefaultHotKeys::next(HotKeyID::inputBar, combo(5, kCtrl | kAlt), none), std::nullopt);
}

// Defaults earlier versions stored that applications use are retired;
// the user's own combinations and the ones still free stay.
TEST(DefaultHotKeysTest, RetiredDefaults) {
    const struct {
        HotKeyID id;
        KeyCombo stored;
        bool retired;
    } cases[] = {
        {HotKeyID::inputBar, combo(17, kCtrl), true},
        {HotKeyID::inputBar, combo(17, kCtrl | kAlt), true},
        {HotKeyID::screenTranslate, combo(1, kCtrl), true},
        {HotKeyID::screenTranslate, combo(1, kCtrl | kAlt), false},
        {HotKeyID::watch, combo(3, kCtrl), true},
        {HotKeyID::voice, combo(9, kCtrl), true},
        {HotKeyID::nextTone, combo(17, kCtrl | kShift), true},
        {HotKeyID::voice, combo(9, kCtrl | kShift), false},   // the user's
        {HotKeyID::inputBar, combo(1, kCtrl), false},         // another id's
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultHotKeys::isRetiredDefault(c.id, c.stored), c.retired) << c.stored.menuHint().toStdString();
}
