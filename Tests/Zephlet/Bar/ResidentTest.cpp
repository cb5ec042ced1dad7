/*
 * Checks when the bar arms, hides or stays as it is, and where the events that raise the question
 * come from. In the program's path a watcher turns desktop activity into a trigger, and a pure
 * decision takes that trigger with a snapshot of the state and returns an action. The decision,
 * the click band and the trigger names are tested as plain functions without a fixture. The
 * watcher runs on the simulated desktop with a virtual clock, so its delayed and repeated triggers
 * come only when a test moves the time.
 */
#include <gtest/gtest.h>

#include "Support/SimTest.h"
#include "Zephlet/Bar/FocusWatcher.h"
#include "Zephlet/Bar/Resident.h"

namespace {

using Filler::FocusKind;
using Resident::Action;
using Resident::Trigger;

// Several rows satisfy more than one rule, and these pin which rule wins. The first has the bar's
// own window active and a password focus: keep wins, so the own window is looked at before the
// password. An accessory in front likewise wins over an editable focus. Reordering the decision
// breaks such rows first.
TEST(ResidentDecide, TheTableInItsOrder) {
    // Rows with eight state values leave terminal at its default; only the last two rows set it.
    // In the expected actions arm(true) stands with a field that is not yet the armed one,
    // arm(false) with a click on the field that already is.
    struct Case {
        const char* name;
        Resident::State state;
        Trigger trigger;
        Action expected;
    };
    // Fields: ownWindowActive, frontIsAccessory, focus, sameField, sameApp,
    // barUp, barKey, keyboardJustMoved, terminal.
    const Case cases[] = {
        {"own window keeps, even for a password", {true, false, FocusKind::secure, false, false, true, false, false},
         Trigger::click, Action::keep()},
        {"accessory hides an up bar", {false, true, FocusKind::editable, false, false, true, false, false},
         Trigger::activation, Action::hide()},
        {"accessory leaves a down bar", {false, true, FocusKind::editable, false, false, false, false, false},
         Trigger::activation, Action::keep()},
        {"password hides", {false, false, FocusKind::secure, false, true, true, false, false}, Trigger::poll,
         Action::hide()},
        {"password, bar down", {false, false, FocusKind::secure, false, true, false, false, false}, Trigger::click,
         Action::keep()},
        {"poll with the bar key in the same app", {false, false, FocusKind::notEditable, false, true, true, true, false},
         Trigger::poll, Action::keep()},
        {"settling: not editable just after a hand-over",
         {false, false, FocusKind::notEditable, false, true, true, false, true}, Trigger::poll, Action::keep()},
        {"not editable 0.6 s after the hand-over", {false, false, FocusKind::notEditable, false, true, true, false, false},
         Trigger::poll, Action::hide()},
        {"settling on another editable field", {false, false, FocusKind::editable, false, true, true, false, true},
         Trigger::poll, Action::arm(true)},
        {"a fresh field", {false, false, FocusKind::editable, false, false, false, false, false}, Trigger::activation,
         Action::arm(true)},
        {"click on the armed field", {false, false, FocusKind::editable, true, true, true, false, false},
         Trigger::click, Action::arm(false)},
        {"poll on the armed field", {false, false, FocusKind::editable, true, true, true, false, false}, Trigger::poll,
         Action::keep()},
        {"activation on the field, bar key", {false, false, FocusKind::opaque, true, true, true, true, false},
         Trigger::activation, Action::keep()},
        {"not editable, bar down", {false, false, FocusKind::notEditable, false, false, false, false, false},
         Trigger::click, Action::keep()},
        {"unknown, hot key", {false, false, FocusKind::unknown, false, false, false, false, false}, Trigger::toggle,
         Action::arm(true)},
        {"unknown, bar down", {false, false, FocusKind::unknown, false, false, false, false, false}, Trigger::click,
         Action::keep()},
        {"unknown, other app", {false, false, FocusKind::unknown, false, false, true, false, false}, Trigger::click,
         Action::hide()},
        // Where nothing can be read a password field may have the focus:
        // only the hot key arms the bar there.
        {"unknown, same app, other field", {false, false, FocusKind::unknown, false, true, true, false, false},
         Trigger::activation, Action::keep()},
        {"unknown, the same field", {false, false, FocusKind::unknown, true, true, true, false, false},
         Trigger::click, Action::keep()},
        {"unknown, poll", {false, false, FocusKind::unknown, false, true, true, false, true}, Trigger::poll,
         Action::keep()},
        // A terminal takes a sudo password as any text: never the bar's.
        {"terminal, hot key", {false, false, FocusKind::editable, false, false, false, false, false, true},
         Trigger::toggle, Action::keep()},
        {"terminal, bar up elsewhere", {false, false, FocusKind::editable, false, false, true, false, false, true},
         Trigger::activation, Action::hide()},
    };
    // Actions are compared through their descriptions, so two actions count as equal here when
    // describe gives the same text for both.
    for (const Case& c : cases)
        EXPECT_EQ(Resident::describe(Resident::decide(c.state, c.trigger)), Resident::describe(c.expected)) << c.name;
}

// Coordinates grow upwards, so the band starts at the window's lower edge. The expected heights
// fit a quarter of the window's height kept between 140 and 200: 400 / 4 = 100 is raised to 140,
// 640 / 4 = 160 stays, 1000 / 4 = 250 is cut to 200.
TEST(ResidentClickBand, BottomBandRightOfTheLeftThirty) {
    struct Case {
        QRectF window;
        QPointF click;
        bool typing;
    };
    // The rows come in pairs one point apart, so a changed comparison at an edge shows up. For the
    // left limit, a window from x = 100 with width 1000 gives 100 + 300 = 400: 400 counts, 399
    // does not.
    const Case cases[] = {
        {QRectF(0, 0, 1000, 400), QPointF(500, 140), true},   // 400 high: a 140-point band, its upper edge counts
        {QRectF(0, 0, 1000, 400), QPointF(500, 141), false},  // one point above
        {QRectF(0, 0, 1000, 1000), QPointF(500, 200), true},  // 1000 high: 200
        {QRectF(0, 0, 1000, 1000), QPointF(500, 201), false},
        {QRectF(0, 100, 1000, 640), QPointF(500, 260), true}, // 640 high: 160 above y = 100
        {QRectF(0, 100, 1000, 640), QPointF(500, 261), false},
        {QRectF(100, 0, 1000, 400), QPointF(400, 10), true},  // x exactly minX + 30 %
        {QRectF(100, 0, 1000, 400), QPointF(399, 10), false},
        {QRectF(0, 0, 1000, 400), QPointF(1200, 10), false},  // outside the window
        {QRectF(0, 0, 1000, 400), QPointF(500, -1), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Resident::clickLooksLikeTyping(c.click, c.window), c.typing)
            << c.click.x() << "," << c.click.y() << " in " << c.window.height();
}

// Whatever text rawValue gives for a trigger, triggerFromRaw must read back. A trigger added to
// the enum has to be added to this list by hand, or it goes untested.
TEST(ResidentTrigger, RawValuesRoundTrip) {
    for (Trigger t : {Trigger::toggle, Trigger::activation, Trigger::click, Trigger::poll})
        EXPECT_EQ(Resident::triggerFromRaw(Resident::rawValue(t)), t);
    // A text that matches no trigger gives nullopt rather than a fallback trigger, and a capital
    // letter is enough to miss.
    EXPECT_EQ(Resident::triggerFromRaw(QStringLiteral("Poll")), std::nullopt);
}

class FocusWatcherTest : public SimTest {};

TEST_F(FocusWatcherTest, ActivationsClicksAndPollsBecomeTriggers) {
    FocusWatcher watcher;
    QList<Trigger> seen;
    watcher.onChange = [&](Trigger t) { seen.append(t); };
    watcher.stop(); // before any start: harmless
    watcher.start();
    watcher.start(); // no second observer, monitor or timer
    EXPECT_EQ(sim().desktop().activationObserverCount(), 1);
    EXPECT_EQ(sim().desktop().clickObserverCount(), 1);

    sim().desktop().activate(200);
    // Runs what is already due without moving the clock, so the activation is seen to arrive with
    // no delay of its own.
    time().runPending();
    EXPECT_EQ(seen, QList<Trigger>{Trigger::activation});

    sim().desktop().click(QPointF(300, 40));
    // The click's trigger is due 0.15 s after the click: at 0.14 s the list still holds only the
    // activation, and the next 0.01 s brings it. The position must be readable before that.
    time().advance(0.14);
    EXPECT_EQ(watcher.lastClick(), QPointF(300, 40)); // kept at once
    EXPECT_EQ(seen.size(), 1);
    time().advance(0.01);
    EXPECT_EQ(seen.last(), Trigger::click);

    seen.clear();
    // The two advances above add up to 0.15 s, so this runs the clock to 1.05 s after the start.
    // Three polls fall into that span, and the list was cleared so that it can be compared whole.
    time().advance(0.9);
    EXPECT_EQ(seen, (QList<Trigger>{Trigger::poll, Trigger::poll, Trigger::poll}));

    watcher.stop();
    watcher.stop();
    seen.clear();
    // After the stop neither a desktop event nor a full second, long enough for several polls, may
    // reach onChange.
    sim().desktop().activate(200);
    time().advance(1);
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_EQ(sim().desktop().activationObserverCount(), 0);
    EXPECT_EQ(watcher.lastClick(), QPointF(300, 40)); // kept across stop
}

// The inner scope destroys the watcher while its click is still waiting out the delay. The list
// lives outside that scope, so a trigger that came after all would be recorded and fail the test.
TEST_F(FocusWatcherTest, AClickPendingWhenTheWatcherGoesIsDropped) {
    QList<Trigger> seen;
    {
        FocusWatcher watcher;
        watcher.onChange = [&](Trigger t) { seen.append(t); };
        watcher.start();
        sim().desktop().click(QPointF(1, 1));
        // Delivers what is due now but leaves the clock alone, so the click's 0.15 s have not
        // passed when the scope ends.
        time().runPending();
    }
    time().advance(1);
    EXPECT_TRUE(seen.isEmpty());
}

} // namespace
