// Typing end to end on the simulated desktop, on virtual time: the keys the
// tap holds while the keyboard moves reach the bar in order, the bar's
// model translates them, Return puts the translation into the chat field
// and the application's own Return sends it. Also the input-method warm-up
// of a take, and a take that fails.
#include "BarFixture.h"

namespace {

using Platform::KeyCode::returnKey;
using Platform::Sim::SimKeyboard;
using Platform::Sim::SimWrites;

class BarTypingTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        prefs->setNativeLanguage(QStringLiteral("en"));
        prefs->setForeignLanguage(QStringLiteral("es"));
        prefs->setTypingSource(QStringLiteral("en"));
        sim().translation().setTranslation(QStringLiteral("en"), QStringLiteral("es"), QStringLiteral("hi"),
                                           QStringLiteral("hola"));
    }

    // The coordinator, with the bar's keys typed into its model: letters
    // into the source, Return as the bar's Return.
    BarCoordinator& makeTyping() {
        BarCoordinator& b = make();
        BarCoordinator* coordinator = &b;
        InputModel* m = model.get();
        model->onCommit = [coordinator](const QString& text) { coordinator->commit(text); };
        model->onCancel = [coordinator] { coordinator->passReturn(); };
        panel->onDeliver = [m](const Platform::KeyEvent& key) {
            if (key.keyCode == returnKey)
                m->commit();
            else
                m->setSource(m->source() + key.characters.toString());
        };
        model->start();
        time().runPending();
        return b;
    }
    Platform::Sim::SimTextField& chatField() { return sim().accessibility().field(field); }
    bool typeReturn() { return sim().keyboard().type(SimKeyboard::keyDown(returnKey)); }
    // Key-downs the application received, as text ("⏎" for Return).
    QString receivedByApp() {
        QString out;
        for (const Platform::KeyEvent& e : sim().keyboard().delivered())
            if (e.type == Platform::KeyEvent::Type::keyDown)
                out += e.keyCode == returnKey ? QStringLiteral("⏎") : e.characters.toString();
        return out;
    }
};

TEST_F(BarTypingTest, TypedKeysReachTheBarInOrderAndReturnFillsTheFieldThenSends) {
    const struct {
        const char* name;
        SimWrites writes;
        const char* method;
    } cases[] = {
        {"written directly", SimWrites::apply, "direct"},
        {"pasted, the clipboard given back", SimWrites::ignore, "paste"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        log.entries.clear();
        chatField().writes = c.writes;
        Platform::pasteboards().general().setString(QStringLiteral("mine"));
        BarCoordinator& b = makeTyping();
        b.toggle();
        ASSERT_TRUE(b.armed());

        // The first letter: the tap swallows it and queues it while the
        // keyboard moves; the input context is linked just now, so the take
        // waits, and the next letter queues behind the first.
        panel->justLinks = 3;
        EXPECT_FALSE(typeLetter('h'));
        time().runPending();
        ASSERT_TRUE(b.takingKeyboard());
        EXPECT_FALSE(typeLetter('i'));
        // The desktop hands the bar's window the keyboard before the take
        // is done: a letter typed then reaches the bar itself and waits
        // behind the queued ones.
        EXPECT_TRUE(b.routeBarKey(SimKeyboard::keyDown(2, 0, QStringLiteral("d"))));
        EXPECT_EQ(letters(keyState().queue), "hid");
        time().advance(0.05);
        EXPECT_FALSE(b.takingKeyboard());
        EXPECT_EQ(letters(panel->delivered), "hid");
        model->setSource(QStringLiteral("hi")); // back to the text the simulated engine knows
        const Log::Fields taken = log.last("keyboard_taken");
        EXPECT_EQ(taken.value("keys"), "3");
        EXPECT_EQ(taken.value("ime_wait"), "3");
        EXPECT_EQ(taken.value("ime_warm"), "none");
        EXPECT_TRUE(keyState().queue.empty());
        EXPECT_EQ(receivedByApp(), ""); // nothing typed reached the application

        // The model translates; Return in the bar commits.
        time().advance(0.5);
        ASSERT_EQ(model->translation(), "hola");
        // Return typed in the bar, which has the keyboard.
        panel->deliverKey(SimKeyboard::keyDown(returnKey));
        time().advance(2);
        EXPECT_EQ(chatField().value, "hola");
        EXPECT_EQ(log.last("filled").value("method"), c.method);
        EXPECT_EQ(log.last("filled").value("verified"), "true");
        EXPECT_EQ(Platform::pasteboards().general().string(), QStringLiteral("mine"));
        EXPECT_TRUE(model->source().isEmpty());
        EXPECT_FALSE(panel->visible);
        EXPECT_FALSE(b.busy());
        EXPECT_TRUE(keyState().returnPass.armed);

        // The user's next Return goes to the application, which sends.
        sim().keyboard().clearRecords();
        EXPECT_TRUE(typeReturn());
        EXPECT_EQ(receivedByApp(), QStringLiteral("⏎"));
        time().runPending();
        EXPECT_FALSE(panel->visible);
    }
}

TEST_F(BarTypingTest, AFailedTakeHandsTheKeysToTheApplicationTaggedAndInOrder) {
    BarCoordinator& b = makeTyping();
    b.toggle();
    panel->refusesKeyboard = true; // another window keeps the keyboard
    EXPECT_FALSE(typeLetter('h'));
    time().runPending();
    EXPECT_FALSE(typeLetter('i'));
    EXPECT_FALSE(typeLetter('s'));
    time().advance(0.3);
    EXPECT_FALSE(b.takingKeyboard());
    EXPECT_EQ(log.last("keyboard_take_failed"), (Log::Fields{{"keys", "3"}, {"secure", "false"}}));
    EXPECT_TRUE(panel->delivered.empty());
    EXPECT_EQ(postedLetters(), "his");
    // Tagged, so the tap lets them pass: the application has them, in order.
    EXPECT_EQ(receivedByApp(), "his");
    for (const Platform::KeyEvent& e : sim().keyboard().posted())
        EXPECT_TRUE(OwnEvent::isOwn(e.userData));
    EXPECT_TRUE(keyState().queue.empty());
    EXPECT_FALSE(keyState().switching);
}

// The first letter typed with a composing input method probes it before
// the rest of the keys follow.
TEST_F(BarTypingTest, AComposingInputMethodIsWarmedUpWithTheFirstLetter) {
    const QString method = QStringLiteral("com.apple.inputmethod.SCIM.ITABC");
    const struct {
        const char* name;
        QString source;
        FakePanel::Ime ime;
        bool warmedBefore;
        bool barHoldsText;
        bool covers;          // the bar's text is hidden while the probe runs
        const char* warm;     // "ime_warm" of the take
        int tries;            // "tries" of the probe's "ime_warm" event; 0 without one
        const char* settleMs; // "settle_ms"
        const char* replayed; // keys replayed into the bar after the probe
        const char* text;     // the bar's text afterwards
    } cases[] = {
        {"plain layout", QStringLiteral("com.apple.keylayout.US"), FakePanel::Ime::plain, false, false, false, "none",
         0, "0", "hi", "hi"},
        {"composition opens", method, FakePanel::Ime::composes, false, false, true, "ready", 1, "250", "i", ""},
        {"letter taken silently", method, FakePanel::Ime::swallows, false, false, true, "taken", 1, "250", "i", ""},
        // Plain letters again and again: undone and probed (0.07 s a round)
        // until 1.2 s have passed, then the plain letter stays.
        {"never composes", method, FakePanel::Ime::plain, false, false, true, "timeout", 18, "250", "i", "hi"},
        // A source that answered before gives up after 0.15 s.
        {"warmed before", method, FakePanel::Ime::plain, true, false, true, "english", 3, "250", "i", "hi"},
        // Text already in the bar stays on show; the method is probed all
        // the same.
        {"bar holds text", method, FakePanel::Ime::plain, false, true, false, "timeout", 18, "250", "i", "hi"},
        // Any other identifier names an input method too; only those of
        // the desktop's own kind wait to settle.
        {"other input method", QStringLiteral("org.freedesktop.inputmethod.ibus"), FakePanel::Ime::composes, false,
         false, true, "ready", 1, "0", "i", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        log.entries.clear();
        sim().desktop().selectInputSource(c.source);
        BarCoordinator& b = make();
        b.toggle();
        if (c.warmedBefore) {
            // An earlier take whose probe opened a composition.
            panel->ime = FakePanel::Ime::composes;
            typeLetter('g');
            time().advance(1);
            ASSERT_EQ(log.last("ime_warm").value("result"), "ready");
            b.collapse("escape");
            time().runPending();
            panel->composing = false;
            panel->delivered.clear();
            log.entries.clear();
        }
        panel->ime = c.ime;
        panel->text.clear();
        if (c.barHoldsText) model->setSource(QStringLiteral("x"));
        // Ten attempts while the input context is linked: the warm-up
        // starts 0.1 s into the take.
        panel->justLinks = 10;
        QList<bool> covered;
        QObject::connect(model.get(), &InputModel::presentationChanged,
                         [&] { covered.append(model->coveringProbe); });
        typeLetter('h');
        typeLetter('i');
        time().advance(2);
        const Log::Fields taken = log.last("keyboard_taken");
        EXPECT_EQ(taken.value("ime_warm"), c.warm);
        EXPECT_EQ(taken.value("settle_ms"), c.settleMs);
        EXPECT_EQ(taken.value("was_active"), "false");
        EXPECT_EQ(taken.value("ime_wait"), "10");
        if (c.tries > 0) {
            EXPECT_EQ(log.last("ime_warm").value("result"), c.warm);
            EXPECT_EQ(log.last("ime_warm").value("tries"), QString::number(c.tries));
            EXPECT_EQ(log.count("ime_warm"), 1);
            EXPECT_EQ(letters(panel->delivered).count('h'), c.tries); // the probe, typed once a round
        } else {
            EXPECT_EQ(log.count("ime_warm"), 0);
        }
        EXPECT_EQ(covered, (c.covers ? QList<bool>{true, false} : QList<bool>{})); // hidden while probing
        EXPECT_TRUE(letters(panel->delivered).endsWith(QLatin1String(c.replayed)));
        EXPECT_EQ(panel->text, c.text);
        EXPECT_EQ(taken.value("keys"), QString::number(strlen(c.replayed)));
        EXPECT_TRUE(panel->isKey());
        EXPECT_TRUE(keyState().queue.empty());
    }
}

TEST_F(BarTypingTest, AProbeThatLosesTheBarIsTakenBackAndTheKeysGoToTheApplication) {
    sim().desktop().selectInputSource(QStringLiteral("com.apple.inputmethod.SCIM.ITABC"));
    BarCoordinator& b = make();
    b.toggle();
    panel->ime = FakePanel::Ime::composes;
    typeLetter('h');
    time().advance(0.36); // the settle is over: the probe went in
    ASSERT_EQ(letters(panel->delivered), "h");
    ASSERT_TRUE(panel->composing);
    panel->key = false; // another window took the keyboard meanwhile
    panel->refusesKeyboard = true;
    time().advance(1);
    EXPECT_EQ(log.last("ime_warm").value("result"), "gone");
    EXPECT_FALSE(panel->composing); // the composition was taken back
    EXPECT_EQ(log.last("keyboard_take_failed").value("keys"), "1");
    EXPECT_EQ(postedLetters(), "h"); // the letter reaches the application after all
}

// Where the input method's context is ready once its field has the focus
// (IBus, Fcitx), nothing is probed, and the keys go through the method.
TEST_F(BarTypingTest, AnInputMethodReadyOnFocusGetsTheKeysThroughItselfWithoutAProbe) {
    sim().desktop().selectInputSource(QStringLiteral("org.freedesktop.inputmethod.ibus"));
    sim().desktop().setContextReadyOnFocus(true);
    sim().desktop().setPostedKeysReachInputMethod(true);
    BarCoordinator& b = make();
    b.toggle();
    typeLetter('h');
    typeLetter('i');
    time().advance(0.05);
    const Log::Fields taken = log.last("keyboard_taken");
    EXPECT_EQ(taken.value("ime_warm"), "none");
    EXPECT_EQ(taken.value("keys"), "2");
    EXPECT_EQ(log.count("ime_warm"), 0);
    // Posted as typed keys, tagged, into the bar that has the keyboard, not
    // handed to the bar's text round the input method.
    EXPECT_TRUE(panel->delivered.empty());
    EXPECT_EQ(postedLetters(), "hi");

    // With a plain layout the keys go straight to the bar's text.
    sim().desktop().selectInputSource(QStringLiteral("com.apple.keylayout.US"));
    b.collapse("escape");
    time().runPending();
    sim().keyboard().clearRecords();
    typeLetter('s');
    time().advance(0.05);
    EXPECT_EQ(letters(panel->delivered), "s");
    EXPECT_EQ(postedLetters(), "");
}

} // namespace
