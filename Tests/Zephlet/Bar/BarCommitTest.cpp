// Typing end to end on the simulated desktop: the bar takes the keyboard,
// Return commits into the field (written directly, or pasted with the
// user's clipboard given back), and the next Return reaches the application.
#include "BarFixture.h"

namespace {

using Platform::Sim::SimKeyboard;
using Platform::Sim::SimWrites;

class BarCommitTest : public BarTest {
protected:
    // Resident mode on, the user typed "ha" in the chat field and the bar
    // holds the keyboard with a text ready to commit.
    BarCoordinator& typedIntoTheBar() {
        BarCoordinator& b = make();
        BarCoordinator* coordinator = &b;
        model->onCommit = [coordinator](const QString& text) { coordinator->commit(text); };
        model->onCancel = [coordinator] { coordinator->passReturn(); };
        b.toggle();
        typeLetter('h');
        typeLetter('a');
        time().advance(0.05);
        EXPECT_EQ(letters(panel->delivered), "ha");
        EXPECT_TRUE(panel->isKey());
        model->setSource(QStringLiteral("ha"));
        return b;
    }
    Platform::Sim::SimTextField& chatField() { return sim().accessibility().field(field); }
    bool typeReturn() { return sim().keyboard().type(SimKeyboard::keyDown(Platform::KeyCode::returnKey)); }
};

TEST_F(BarCommitTest, ReturnWritesIntoTheFieldAndTheNextReturnSends) {
    BarCoordinator& b = typedIntoTheBar();
    b.commit(QStringLiteral("Hello"));
    time().advance(0.5);
    EXPECT_EQ(chatField().value, "Hello");
    const Log::Fields filled = log.last("filled");
    EXPECT_EQ(filled.value("method"), "direct");
    EXPECT_EQ(filled.value("verified"), "true");
    EXPECT_EQ(filled.value("copies"), "1");
    EXPECT_FALSE(b.busy());
    EXPECT_FALSE(panel->visible); // hidden again, still armed
    EXPECT_TRUE(b.armed());
    EXPECT_TRUE(model->source().isEmpty());
    EXPECT_TRUE(keyState().returnPass.armed);

    // The user's next Return reaches the application, which sends.
    EXPECT_TRUE(typeReturn());
    time().runPending();
    // A second commit while nothing shows is skipped.
    b.commit(QStringLiteral("Again"));
    EXPECT_EQ(log.last("commit_skipped"), Log::Fields{});
    EXPECT_EQ(chatField().value, "Hello");
}

TEST_F(BarCommitTest, AFieldThatIgnoresWritesGetsAPasteAndTheClipboardBack) {
    chatField().writes = SimWrites::ignore;
    Platform::pasteboards().general().setString(QStringLiteral("mine"));
    BarCoordinator& b = typedIntoTheBar();
    b.commit(QStringLiteral("Hello"));
    time().advance(2);
    EXPECT_EQ(log.last("filled").value("method"), "paste");
    EXPECT_EQ(log.last("keyboard_back").value("by"), "hide");
    EXPECT_EQ(chatField().value, "Hello");
    EXPECT_EQ(Platform::pasteboards().general().string(), QStringLiteral("mine"));
    EXPECT_FALSE(panel->visible);
    EXPECT_TRUE(keyState().returnPass.armed);
}

TEST_F(BarCommitTest, AReturnInTheEmptyBarPassesOnceUnderTheReturnPass) {
    BarCoordinator& b = typedIntoTheBar();
    b.commit(QStringLiteral("Hello"));
    time().advance(0.5);
    // The bar shows again (typing), empty; Return in it goes to the application.
    typeLetter('s');
    time().advance(0.05);
    ASSERT_TRUE(panel->isKey());
    sim().keyboard().clearRecords();
    b.passReturn();
    b.passReturn(); // a bounce does nothing
    const auto posted = sim().keyboard().posted();
    ASSERT_EQ(posted.size(), 2u); // one Return, down and up
    EXPECT_EQ(posted.front().keyCode, Platform::KeyCode::returnKey);
    EXPECT_EQ(log.last("return_passed").value("by"), "askApp");
    time().advance(0.2);
    EXPECT_FALSE(b.busy());
    EXPECT_FALSE(panel->visible);
    EXPECT_TRUE(keyState().returnPass.armed); // the focus stayed in the field
}

TEST_F(BarCommitTest, TextThatWentNowhereStaysInTheBar) {
    QStringList notices;
    chatField().writes = SimWrites::ignore;
    chatField().ignoresPaste = true;
    BarCoordinator::Hooks hooks;
    hooks.notice = [&](const QString& text, const QString&) { notices.append(text); };
    BarCoordinator& b = make(hooks);
    BarCoordinator* coordinator = &b;
    model->onCommit = [coordinator](const QString& text) { coordinator->commit(text); };
    b.toggle();
    typeLetter('h');
    time().advance(0.05);
    model->setSource(QStringLiteral("ha"));
    b.commit(QStringLiteral("Hello"));
    time().advance(3);
    // The paste was never fetched: its outcome is unknown (a busy
    // application may still paste), so nobody is told to paste; the text
    // stays in the bar, and on the clipboard for a late fetch only until
    // the user's items come back.
    EXPECT_EQ(log.last("filled").value("method"), "none");
    EXPECT_EQ(log.count("fill_kept"), 1);
    EXPECT_EQ(Platform::pasteboards().general().string(), QStringLiteral("Hello"));
    EXPECT_FALSE(notices.isEmpty());
    EXPECT_FALSE(keyState().returnPass.armed);
    time().advance(3);
    EXPECT_NE(Platform::pasteboards().general().string(), QStringLiteral("Hello"));
}

// A fill that cannot be seen to have landed never costs the user the text:
// either the bar shows it again, untouched, or it is on the clipboard and a
// notice says so.
TEST_F(BarCommitTest, AFillThatIsNotSeenInTheFieldKeepsTheTextWithinReach) {
    const struct {
        const char* name;
        SimWrites writes;
        bool dropsPaste;
        bool valueHiddenAfterWrite;
        const char* method;
        bool keptInBar;           // the bar shows the text again, the model untouched
        const char* clipboard;    // what the clipboard holds afterwards
    } cases[] = {
        // Written, but the field cannot be read back: a copy stays on the
        // clipboard, with a notice.
        {"unreadable after the write", SimWrites::apply, false, true, "direct", false, "Hello"},
        // Written nowhere, and the pasted data fetched but dropped. (An
        // ignored write makes the application paste-only for the run, so
        // it comes last.)
        {"refused write, dropped paste", SimWrites::refuse, true, false, "paste", true, "mine"},
        {"ignored write, dropped paste", SimWrites::ignore, true, false, "paste", true, "mine"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh desktop, coordinator and log for each case.
        TearDown();
        SetUp();
        log.entries.clear();
        QStringList notices;
        BarCoordinator::Hooks hooks;
        hooks.notice = [&](const QString& text, const QString&) { notices.append(text); };
        chatField().writes = c.writes;
        chatField().dropsPaste = c.dropsPaste;
        chatField().valueHiddenAfterWrite = c.valueHiddenAfterWrite;
        Platform::pasteboards().general().setString(QStringLiteral("mine"));
        BarCoordinator& b = make(hooks);
        BarCoordinator* coordinator = &b;
        model->onCommit = [coordinator](const QString& text) { coordinator->commit(text); };
        b.toggle();
        typeLetter('h');
        typeLetter('a');
        time().advance(0.05);
        model->setSource(QStringLiteral("ha"));
        b.commit(QStringLiteral("Hello"));
        time().advance(3);

        EXPECT_EQ(log.last("filled").value("method"), c.method);
        EXPECT_EQ(Platform::pasteboards().general().string(), QString::fromLatin1(c.clipboard));
        EXPECT_FALSE(notices.isEmpty());
        EXPECT_FALSE(b.busy());
        if (c.keptInBar) {
            EXPECT_EQ(log.last("filled").value("verified"), "false");
            EXPECT_EQ(log.last("fill_kept").value("method"), c.method);
            EXPECT_EQ(model->source(), "ha"); // never reset
            EXPECT_TRUE(panel->visible);
            EXPECT_TRUE(panel->isKey()); // the user can press Return again, or edit
            EXPECT_FALSE(keyState().returnPass.armed); // nothing to send in the application
            EXPECT_EQ(log.count("glossary_filled") + log.count("tone_filled"), 0);
        } else {
            EXPECT_EQ(log.last("filled").value("verified"), "unknown");
            EXPECT_EQ(log.count("fill_kept"), 0);
        }
    }
}

} // namespace
