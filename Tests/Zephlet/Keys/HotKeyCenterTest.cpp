#include "Zephlet/Keys/HotKeyCenter.h"

#include <gtest/gtest.h>

#include "Support/SimTest.h"
#include "Zephlet/Keys/OwnEvent.h"

namespace {
constexpr quint32 kControlOption = KeyModifiers::control | KeyModifiers::option;
const KeyCombo kBar{17, kControlOption, QStringLiteral("T")};
const KeyCombo kScreen{1, kControlOption, QStringLiteral("S")};
const KeyCombo kVoice{9, kControlOption, QStringLiteral("V")};
} // namespace

class HotKeyCenterTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        center().resetForTesting();
    }
    void TearDown() override {
        center().resetForTesting();
        SimTest::TearDown();
    }
    HotKeyCenter& center() { return HotKeyCenter::shared(); }
    Platform::Sim::SimHotKeys& system() { return sim().hotKeys(); }
    // The user presses a combination; the action runs on the next turn.
    void press(const KeyCombo& combo) {
        system().press(combo.keyCode, combo.modifiers);
        time().runPending();
    }
    void release(const KeyCombo& combo) {
        system().release(combo.keyCode, combo.modifiers);
        time().runPending();
    }
    bool systemHolds(const KeyCombo& combo) { return system().isRegistered(combo.keyCode, combo.modifiers); }
    HotKeyCenter::Action count(int& n) {
        return [&n] { ++n; };
    }
};

TEST_F(HotKeyCenterTest, RegistersWithTheTagAndRunsActionsOnTheMainLoop) {
    int presses = 0;
    ASSERT_TRUE(center().registerHotKey(HotKeyID::inputBar, kBar, count(presses)));
    ASSERT_EQ(system().registered().size(), 1u);
    EXPECT_EQ(system().registered()[0].signature, OwnEvent::tag);
    EXPECT_EQ(system().registered()[0].id, 1u);
    system().press(kBar.keyCode, kBar.modifiers);
    EXPECT_EQ(presses, 0) << "never inside the service's callback";
    time().runPending();
    EXPECT_EQ(presses, 1);
}

TEST_F(HotKeyCenterTest, ACombinationHeldByAnotherIdIsRefusedButTheActionIsKept) {
    int screens = 0;
    ASSERT_TRUE(center().registerHotKey(HotKeyID::inputBar, kBar, [] {}));
    // The same key code and modifiers with other key text is the same combination.
    const KeyCombo sameKeys{kBar.keyCode, kBar.modifiers, QStringLiteral("t")};
    EXPECT_FALSE(center().registerHotKey(HotKeyID::screenTranslate, sameKeys, count(screens)));
    EXPECT_FALSE(center().isRegistered(HotKeyID::screenTranslate));
    EXPECT_EQ(system().registered().size(), 1u);
    // The stored action serves once the hot key gets a combination.
    ASSERT_TRUE(center().update(HotKeyID::screenTranslate, kScreen));
    press(kScreen);
    EXPECT_EQ(screens, 1);
}

TEST_F(HotKeyCenterTest, RegisteringAnIdAgainReleasesItsEarlierRegistration) {
    int first = 0, second = 0;
    ASSERT_TRUE(center().registerHotKey(HotKeyID::inputBar, kBar, count(first)));
    ASSERT_TRUE(center().registerHotKey(HotKeyID::inputBar, kBar, count(second)));
    ASSERT_TRUE(center().registerHotKey(HotKeyID::inputBar, kScreen, count(second)));
    ASSERT_EQ(system().registered().size(), 1u);
    EXPECT_TRUE(systemHolds(kScreen));
    EXPECT_FALSE(systemHolds(kBar));
    center().unregisterHotKey(HotKeyID::inputBar);
    EXPECT_TRUE(system().registered().empty());
}

TEST_F(HotKeyCenterTest, UpdateToAHeldCombinationChangesNothing) {
    int bars = 0;
    ASSERT_TRUE(center().registerHotKey(HotKeyID::inputBar, kBar, count(bars)));
    ASSERT_TRUE(center().registerHotKey(HotKeyID::screenTranslate, kScreen, [] {}));
    EXPECT_FALSE(center().update(HotKeyID::inputBar, kScreen));
    EXPECT_EQ(center().combo(HotKeyID::inputBar), kBar);
    press(kBar);
    EXPECT_EQ(bars, 1);
}

TEST_F(HotKeyCenterTest, UpdateTheSystemRefusesRollsBack) {
    int bars = 0;
    ASSERT_TRUE(center().registerHotKey(HotKeyID::inputBar, kBar, count(bars)));
    system().holdElsewhere(kVoice.keyCode, kVoice.modifiers);
    EXPECT_FALSE(center().update(HotKeyID::inputBar, kVoice));
    EXPECT_EQ(center().combo(HotKeyID::inputBar), kBar);
    EXPECT_TRUE(center().isRegistered(HotKeyID::inputBar));
    press(kBar);
    EXPECT_EQ(bars, 1);

    // While paused the old combination is only remembered.
    center().pause();
    EXPECT_FALSE(center().update(HotKeyID::inputBar, kVoice));
    EXPECT_EQ(center().combo(HotKeyID::inputBar), kBar);
    EXPECT_FALSE(center().isRegistered(HotKeyID::inputBar));
    EXPECT_TRUE(system().registered().empty());
    center().resume();
    EXPECT_TRUE(systemHolds(kBar));
}

TEST_F(HotKeyCenterTest, PausesNestAndResumeRegistersWhatChangedMeanwhile) {
    int bars = 0;
    ASSERT_TRUE(center().registerHotKey(HotKeyID::inputBar, kBar, count(bars)));
    ASSERT_TRUE(center().registerHotKey(HotKeyID::screenTranslate, kScreen, [] {}));
    center().pause();
    center().pause();
    EXPECT_TRUE(system().registered().empty());
    ASSERT_TRUE(center().update(HotKeyID::inputBar, kVoice));
    EXPECT_TRUE(system().registered().empty()) << "the new combination waits";
    center().resume();
    EXPECT_TRUE(system().registered().empty()) << "still paused once";
    press(kVoice);
    EXPECT_EQ(bars, 0);
    center().resume();
    EXPECT_TRUE(systemHolds(kVoice));
    EXPECT_TRUE(systemHolds(kScreen));
    EXPECT_FALSE(systemHolds(kBar));
    press(kVoice);
    EXPECT_EQ(bars, 1);
}

TEST_F(HotKeyCenterTest, ResumeWithoutPauseDoesNothingAndRefusalsStayOff) {
    ASSERT_TRUE(center().registerHotKey(HotKeyID::inputBar, kBar, [] {}));
    center().resume();
    EXPECT_EQ(center().pauseCount(), 0);
    center().pause();
    center().resume();
    EXPECT_EQ(center().pauseCount(), 0);
    EXPECT_TRUE(center().isRegistered(HotKeyID::inputBar));
    // A combination another program took during the pause stays off.
    center().pause();
    system().holdElsewhere(kBar.keyCode, kBar.modifiers);
    center().resume();
    EXPECT_FALSE(center().isRegistered(HotKeyID::inputBar));
    EXPECT_EQ(center().combo(HotKeyID::inputBar), kBar);
}

TEST_F(HotKeyCenterTest, PressAndReleaseActions) {
    int presses = 0, releases = 0, barPresses = 0;
    ASSERT_TRUE(center().registerHotKey(HotKeyID::voice, kVoice, count(presses), count(releases)));
    ASSERT_TRUE(center().registerHotKey(HotKeyID::inputBar, kBar, count(barPresses)));
    press(kVoice);
    EXPECT_EQ(std::make_pair(presses, releases), std::make_pair(1, 0));
    release(kVoice);
    EXPECT_EQ(std::make_pair(presses, releases), std::make_pair(1, 1));
    release(kBar);
    EXPECT_EQ(barPresses, 0) << "no release action: the release is ignored";
    press(kBar);
    EXPECT_EQ(barPresses, 1);
}

TEST_F(HotKeyCenterTest, CanRegisterTriesAndLetsGo) {
    ASSERT_TRUE(center().registerHotKey(HotKeyID::inputBar, kBar, [] {}));
    EXPECT_TRUE(center().canRegister(HotKeyID::screenTranslate, kScreen));
    EXPECT_FALSE(systemHolds(kScreen));
    EXPECT_FALSE(center().canRegister(HotKeyID::screenTranslate, kBar));
    system().holdElsewhere(kVoice.keyCode, kVoice.modifiers);
    EXPECT_FALSE(center().canRegister(HotKeyID::voice, kVoice));
}

TEST_F(HotKeyCenterTest, UnregisterForgetsTheActions) {
    int presses = 0;
    ASSERT_TRUE(center().registerHotKey(HotKeyID::inputBar, kBar, count(presses)));
    system().press(kBar.keyCode, kBar.modifiers); // delivered, but the hot key goes first
    center().unregisterHotKey(HotKeyID::inputBar);
    time().runPending();
    EXPECT_EQ(presses, 0);
    EXPECT_FALSE(center().combo(HotKeyID::inputBar));
    EXPECT_TRUE(system().registered().empty());
}

TEST_F(HotKeyCenterTest, ARefusedRegistrationKeepsNoCombination) {
    system().setRefusesAll(true);
    EXPECT_FALSE(center().registerHotKey(HotKeyID::inputBar, kBar, [] {}));
    EXPECT_FALSE(center().isRegistered(HotKeyID::inputBar));
    EXPECT_FALSE(center().combo(HotKeyID::inputBar));
}
