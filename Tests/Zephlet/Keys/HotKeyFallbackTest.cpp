#include "Zephlet/Keys/HotKeyFallback.h"

#include <gtest/gtest.h>

#include "Support/CapturedLog.h"
#include "Support/SimTest.h"
#include "Zephlet/Core/DefaultHotKeys.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Keys/HotKeyConflict.h"

class HotKeyFallbackTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        HotKeyCenter::shared().resetForTesting();
        HotKeyConflict::resetForTesting();
    }
    void TearDown() override {
        HotKeyCenter::shared().resetForTesting();
        HotKeyConflict::resetForTesting();
        SimTest::TearDown();
    }
    Platform::Sim::SimHotKeys& system() { return sim().hotKeys(); }
    bool registerBar(Prefs& prefs, QList<HotKeyFallback::Move>& moves) {
        return HotKeyFallback::registerHotKey(HotKeyID::inputBar, prefs, [] {}, {},
                                              [&](const HotKeyFallback::Move& m) { moves.append(m); });
    }
    Defaults store;
};

// A default the desktop binds or another program holds moves to the next
// free candidate, which the settings keep; the move is logged and heard.
TEST_F(HotKeyFallbackTest, DefaultsMoveToTheNextFreeCandidate) {
    const QList<KeyCombo>& bar = DefaultHotKeys::candidates(HotKeyID::inputBar);
    const struct {
        const char* name;
        bool desktopBindsFirst;
        bool heldFirst;
        bool heldSecond;
        std::optional<int> registered; // index of the candidate, none for none moved
        const char* why;
    } cases[] = {
        {"free", false, false, false, 0, nullptr},
        {"desktop binds the first", true, false, false, 1, "desktop"},
        {"another program grabs the first", false, true, false, 1, "desktop"},
        {"first two held", false, true, true, 2, "desktop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HotKeyCenter::shared().resetForTesting();
        HotKeyConflict::resetForTesting();
        system().holdElsewhere(bar[0].keyCode, bar[0].modifiers, c.heldFirst);
        system().holdElsewhere(bar[1].keyCode, bar[1].modifiers, c.heldSecond);
        std::vector<Platform::SystemShortcut> desktop;
        if (c.desktopBindsFirst) desktop.push_back({true, bar[0].keyCode, bar[0].modifiers});
        system().setSystemShortcuts(desktop);
        Defaults d;
        Prefs prefs(d);
        ASSERT_EQ(prefs.inputBarHotKey(), bar[0]);
        CapturedLog log;
        QList<HotKeyFallback::Move> moves;
        EXPECT_TRUE(registerBar(prefs, moves));
        const KeyCombo expected = bar[*c.registered];
        EXPECT_TRUE(system().isRegistered(expected.keyCode, expected.modifiers));
        EXPECT_EQ(prefs.inputBarHotKey(), expected);
        EXPECT_EQ(KeyCombo::fromJson(*d.value(QStringLiteral("inputBarHotKey"))), expected);
        if (!c.why) {
            EXPECT_TRUE(moves.isEmpty());
            continue;
        }
        ASSERT_EQ(moves.size(), 1);
        EXPECT_EQ(moves[0].from, bar[0]);
        EXPECT_EQ(moves[0].to, expected);
        EXPECT_EQ(log.events().filter(QStringLiteral("hotkey_default_moved")).size(), 1);
        EXPECT_TRUE(HotKeyFallback::notice(moves).contains(expected.displayString()));
    }
}

// The user's own combination is never moved; when every candidate is
// taken the refusal is on record and nothing is registered.
TEST_F(HotKeyFallbackTest, UserCombinationsStayAndRefusalsAreLogged) {
    Prefs prefs(store);
    const KeyCombo mine{40, KeyModifiers::control | KeyModifiers::option, QStringLiteral("K")};
    prefs.setInputBarHotKey(mine);
    system().holdElsewhere(mine.keyCode, mine.modifiers);
    QList<HotKeyFallback::Move> moves;
    EXPECT_FALSE(registerBar(prefs, moves));
    EXPECT_EQ(prefs.inputBarHotKey(), mine);
    EXPECT_TRUE(moves.isEmpty());

    prefs.setInputBarHotKey(DefaultHotKeys::candidates(HotKeyID::inputBar).first());
    for (const KeyCombo& c : DefaultHotKeys::candidates(HotKeyID::inputBar)) system().holdElsewhere(c.keyCode, c.modifiers);
    CapturedLog log;
    EXPECT_FALSE(registerBar(prefs, moves));
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_EQ(prefs.inputBarHotKey(), DefaultHotKeys::candidates(HotKeyID::inputBar).first());
    EXPECT_EQ(log.events().filter(QStringLiteral("hotkey_default_refused")).size(), 1);
}
