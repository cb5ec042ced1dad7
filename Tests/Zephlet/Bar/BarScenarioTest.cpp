// Resident mode on the simulated desktop, on virtual time: the focus arms
// the bar, typing brings it up with the keys in order, and the ways it goes
// away again.
#include "BarFixture.h"
#include "Zephlet/Core/Localized.h"

namespace {

using Filler::FocusKind;

TEST_F(BarTest, FocusInAFieldArmsAndTypingBringsTheBarWithTheKeysInOrder) {
    BarCoordinator& b = make();
    b.toggle();
    ASSERT_TRUE(b.resident());
    EXPECT_EQ(Defaults::standard().boolValue("residentWasOn"), true);
    ASSERT_NE(b.keyTap(), nullptr);
    EXPECT_TRUE(b.keyTap()->isEnabled());
    EXPECT_TRUE(b.armed());
    EXPECT_FALSE(panel->visible); // armed: hidden until the user types
    EXPECT_EQ(b.target().element, field);
    EXPECT_EQ(log.last("armed").value("by"), "toggle");
    EXPECT_EQ(log.last("armed").value("focus"), "editable");
    EXPECT_EQ(log.last("armed").value("app"), "Chat");
    EXPECT_TRUE(keyState().active);
    EXPECT_EQ(keyState().targetPid, kChat);

    // The first letters are swallowed and wait while the keyboard moves.
    EXPECT_FALSE(typeLetter('h'));
    EXPECT_FALSE(typeLetter('a'));
    time().runPending();
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(panel->presentedWithKeyboard, QList<bool>{false}); // the routing takes the keyboard itself
    EXPECT_EQ(log.last("revealed").value("by"), "typing");
    time().advance(0.05);
    EXPECT_EQ(letters(panel->delivered), "ha");
    EXPECT_EQ(log.last("keyboard_taken").value("keys"), "2");
    EXPECT_EQ(log.last("keyboard_taken").value("into"), "bar");
    EXPECT_TRUE(sim().keyboard().delivered().empty()); // nothing reached the application
    EXPECT_FALSE(keyState().switching);

    // With the bar key, keys go to it without help.
    EXPECT_TRUE(typeLetter('s'));
}

TEST_F(BarTest, AnotherFieldOfTheSameApplicationIsArmedAtTheNextPoll) {
    BarCoordinator& b = make();
    b.toggle();
    time().advance(0.3); // a poll that finds the same field takes the short path
    EXPECT_EQ(log.count("armed"), 1);
    focus(otherField);
    time().advance(0.3);
    EXPECT_EQ(log.count("armed"), 2);
    EXPECT_EQ(log.last("armed").value("by"), "poll");
    EXPECT_EQ(b.target().element, otherField);
}

TEST_F(BarTest, APasswordFieldHidesTheBar) {
    BarCoordinator& b = make();
    b.toggle();
    typeLetter('h');
    time().advance(0.05);
    ASSERT_TRUE(panel->visible);

    focus(passwordField);
    time().advance(0.3);
    EXPECT_FALSE(panel->visible);
    EXPECT_FALSE(b.armed());
    EXPECT_FALSE(keyState().active);
    EXPECT_EQ(log.last("auto_hidden").value("focus"), "secure");
    EXPECT_EQ(log.last("auto_hidden").value("by"), "poll");
    // Keys now go straight to the password field.
    EXPECT_TRUE(typeLetter('s'));
}

TEST_F(BarTest, TypingInAPasswordFieldBeforeThePollNeverShowsTheBar) {
    BarCoordinator& b = make();
    b.toggle();
    ASSERT_TRUE(b.armed());
    // The focus moves by keyboard to the password field; the user types at
    // once, before the next look at the focus.
    focus(passwordField);
    EXPECT_FALSE(typeLetter('s'));
    time().runPending();
    EXPECT_TRUE(panel->presented.isEmpty());
    EXPECT_EQ(postedLetters(), "s"); // handed on, tagged, to the field
    EXPECT_EQ(log.last("keyboard_take_failed").value("secure"), "true");
    // Routing is off now, not at the next poll: the next key passes.
    EXPECT_FALSE(keyState().active);
    EXPECT_TRUE(typeLetter('d'));
    time().advance(0.3);
    EXPECT_TRUE(panel->presented.isEmpty());
    // Back in a message field, the bar is armed again.
    focus(otherField);
    time().advance(0.3);
    EXPECT_TRUE(b.armed());
    EXPECT_EQ(b.target().element, otherField);
}

TEST_F(BarTest, ThisProgramInFrontOrdersTheBarOut) {
    BarCoordinator& b = make();
    b.toggle();
    typeLetter('h');
    time().advance(0.05);
    ASSERT_TRUE(panel->visible);

    sim().desktop().activate(kOwn);
    time().runPending();
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(log.last("auto_hidden"), (Log::Fields{{"app", "Zephlet"}, {"by", "activation"}}));
    EXPECT_TRUE(b.armed()); // the field is still armed
    const int events = log.entries.size();
    time().advance(0.9); // polls while this program is in front change nothing
    EXPECT_EQ(log.entries.size(), events);

    // Back in the chat application, typing brings the bar again.
    sim().desktop().activate(kChat);
    time().runPending();
    typeLetter('a');
    time().advance(0.05);
    EXPECT_TRUE(panel->visible);
}

TEST_F(BarTest, AnIdleBarCollapsesButNotWhileHoveredOrComposing) {
    BarCoordinator& b = make();
    b.toggle();
    typeLetter('h');
    time().advance(0.05);
    ASSERT_TRUE(panel->visible);

    // Hovered: no collapse, however long.
    model->hovering = true;
    time().advance(6);
    EXPECT_TRUE(panel->visible);
    model->hovering = false;

    // An input method composing in the bar.
    panel->composing = true;
    time().advance(6);
    EXPECT_TRUE(panel->visible);
    panel->composing = false;

    // Recent activity holds it for 3 s.
    b.noteActivity();
    time().advance(2.7);
    EXPECT_TRUE(panel->visible);
    time().advance(0.6);
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(log.last("collapsed"), (Log::Fields{{"why", "idle"}, {"app", "Chat"}}));
    EXPECT_TRUE(b.armed()); // typing brings it back
    EXPECT_TRUE(b.resident());
}

TEST_F(BarTest, WithoutAKeyTapTheBarShowsWithTheKeyboardTaken) {
    sim().keyboard().setRefusesTaps(true);
    BarCoordinator& b = make();
    b.toggle();
    EXPECT_TRUE(b.resident());
    EXPECT_EQ(b.keyTap(), nullptr);
    EXPECT_EQ(log.last("keytap").value("ok"), "false");
    EXPECT_TRUE(panel->visible);
    EXPECT_TRUE(panel->isKey());
    EXPECT_EQ(panel->presentedWithKeyboard, QList<bool>{true});
    const Log::Fields shown = log.last("shown");
    EXPECT_EQ(shown.value("keys"), "taken");
    EXPECT_EQ(shown.value("by"), "toggle");
    EXPECT_EQ(shown.value("trusted"), "true");
    EXPECT_EQ(log.count("armed"), 0);

    // Escape without routing ends resident mode: nothing could bring the bar back.
    b.collapse("escape");
    EXPECT_FALSE(b.resident());
    EXPECT_FALSE(panel->visible);
}

TEST_F(BarTest, AnArmedBarShowsOnceRoutingIsLost) {
    BarCoordinator& b = make();
    b.toggle();
    ASSERT_FALSE(panel->visible);
    // Another application takes secure keyboard entry: keys cannot be routed.
    sim().accessibility().setSecureInputOwner(300);
    time().advance(0.3);
    EXPECT_TRUE(panel->visible);
    EXPECT_EQ(log.last("shown"), (Log::Fields{{"app", "Chat"}, {"by", "no_routing"}}));
}

TEST_F(BarTest, NothingTypedIsDroppedWhenResidentModeGoesOff) {
    BarCoordinator& b = make();
    b.toggle();

    // Busy (a fill under way): the keys are held.
    b.setBusy(true);
    EXPECT_FALSE(typeLetter('h'));
    EXPECT_FALSE(typeLetter('a'));
    EXPECT_EQ(letters(keyState().heldWhileBusy), "ha");
    b.hide();
    EXPECT_EQ(postedLetters(), "ha");
    EXPECT_TRUE(keyState().heldWhileBusy.empty());
    EXPECT_EQ(log.last("held_keys_passed").value("keys"), "2");
    EXPECT_EQ(log.last("resident_off"), Log::Fields{});
    b.setBusy(false);

    // A take under way when the mode goes off: its keys go to the
    // application when it ends, in order.
    b.toggle();
    sim().keyboard().clearRecords();
    panel->refusesKeyboard = true;
    typeLetter('s');
    typeLetter('d');
    time().runPending();
    ASSERT_TRUE(b.takingKeyboard());
    typeLetter('f');
    b.hide();
    time().advance(0.3);
    EXPECT_FALSE(b.takingKeyboard());
    EXPECT_EQ(postedLetters(), "sdf");
    EXPECT_TRUE(keyState().queue.empty());
    EXPECT_TRUE(panel->delivered.empty());
}

TEST_F(BarTest, KeysHeldWhileBusyFollowWhenTheFillEnds) {
    BarCoordinator& b = make();
    b.toggle();
    b.setBusy(true);
    typeLetter('h');
    typeLetter('a');
    b.setBusy(false);
    b.flushHeldKeys();
    time().advance(0.05);
    EXPECT_EQ(letters(panel->delivered), "ha"); // into the bar, which they asked for
}

TEST_F(BarTest, AStuckSwitchHandsItsKeysToTheApplicationInOrder) {
    BarCoordinator& b = make();
    b.toggle();
    const double now = Platform::clock().monotonic();
    b.withKeyState([&](KeyTapState& s) {
        s.switching = true;
        s.switchingSince = now;
        for (char c : {'x', 'y', 'z'})
            s.queue.push_back(Platform::Sim::SimKeyboard::keyDown(7, 0, QString(QLatin1Char(c))));
    });
    time().advance(0.4);
    b.syncKeyState();
    EXPECT_EQ(postedLetters(), ""); // not yet
    time().advance(0.2);
    b.syncKeyState();
    EXPECT_EQ(postedLetters(), "xyz");
    // Each key goes as a tagged key-down and key-up.
    const auto posted = sim().keyboard().posted();
    ASSERT_EQ(posted.size(), 6u);
    EXPECT_EQ(posted[1].type, Platform::KeyEvent::Type::keyUp);
    EXPECT_EQ(log.last("keytap_switch_stuck"), (Log::Fields{{"keys", "3"}}));
    EXPECT_FALSE(keyState().switching);
    EXPECT_TRUE(keyState().queue.empty());
}

TEST_F(BarTest, ATakeInProgressIsNeverTakenForAStuckSwitch) {
    BarCoordinator& b = make();
    b.toggle();
    panel->refusesKeyboard = true; // the take keeps trying
    typeLetter('h');
    time().runPending();
    ASSERT_TRUE(b.takingKeyboard());
    b.withKeyState([](KeyTapState& s) { s.switchingSince = Platform::clock().monotonic() - 1; });
    b.syncKeyState();
    EXPECT_TRUE(keyState().switching);
    EXPECT_EQ(postedLetters(), "");
    time().advance(0.3); // the take gives up and hands the key on
    EXPECT_EQ(log.last("keyboard_take_failed").value("keys"), "1");
    EXPECT_EQ(postedLetters(), "h");
}

TEST_F(BarTest, EscapeCollapsesTheShownBarAndTypingBringsItBack) {
    BarCoordinator& b = make();
    b.toggle();
    typeLetter('h');
    time().advance(0.05);
    ASSERT_TRUE(panel->visible);
    // Escape typed in the application while the bar shows but is not key.
    panel->key = false;
    b.syncKeyState();
    EXPECT_FALSE(sim().keyboard().type(Platform::Sim::SimKeyboard::keyDown(53)));
    time().runPending();
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(log.last("collapsed").value("why"), "escape");
    EXPECT_TRUE(b.armed());
    typeLetter('a');
    time().advance(0.05);
    EXPECT_TRUE(panel->visible);
}

TEST_F(BarTest, ResidentModeResumesAtLaunchWithoutANotice) {
    QStringList notices;
    BarCoordinator::Hooks hooks;
    hooks.notice = [&](const QString& text, const QString&) { notices.append(text); };
    BarCoordinator& b = make(hooks);
    b.resumeResidentAtLaunch(false);
    EXPECT_FALSE(b.resident());
    b.resumeResidentAtLaunch(true);
    EXPECT_TRUE(b.resident());
    EXPECT_EQ(log.last("resident_auto_on"), (Log::Fields{{"where", "launch"}}));
    EXPECT_EQ(log.last("armed").value("by"), "activation");
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_TRUE(sim().desktop().activationObserverCount() > 0);

    b.hide();
    EXPECT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices.last().contains(prefs->inputBarHotKey().displayString()));
    EXPECT_EQ(sim().desktop().activationObserverCount(), 0);
    EXPECT_FALSE(b.keyTap()->isEnabled());
}

TEST_F(BarTest, SwitchingOnInAPasswordFieldOnlySaysSo) {
    QStringList notices;
    BarCoordinator::Hooks hooks;
    hooks.notice = [&](const QString& text, const QString&) { notices.append(text); };
    BarCoordinator& b = make(hooks);
    focus(passwordField);
    b.toggle();
    EXPECT_TRUE(b.resident());
    EXPECT_FALSE(b.armed());
    EXPECT_FALSE(panel->visible);
    EXPECT_EQ(log.last("blocked_secure"), (Log::Fields{{"app", "Chat"}}));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.first(), tr_("App", "notice.secureField", "密码框里不弹出输入条"));
}

TEST_F(BarTest, TheToneMenuHoldsTheModeOn) {
    bool menuOpen = false;
    BarCoordinator::Hooks hooks;
    hooks.toneMenuOpen = [&] { return menuOpen; };
    BarCoordinator& b = make(hooks);
    b.toggle();
    menuOpen = true;
    b.syncKeyState(); // as opening the menu does
    b.hide();
    EXPECT_TRUE(b.resident());
    EXPECT_EQ(log.last("hide_held"), (Log::Fields{{"by", "tone_menu"}}));
    b.collapse("escape");
    EXPECT_EQ(log.last("collapse_held"), (Log::Fields{{"why", "escape"}}));
    EXPECT_FALSE(keyState().active); // no routing while the menu is open
}

} // namespace
