// The single-line mode: the segment followed in the field, what a held
// Return does, the replacement in the segment's own field and its undo.
#include "BarFixture.h"
#include "Zephlet/Bar/SegmentTracking.h"
#include "Zephlet/Bar/SingleLineMode.h"
#include "Zephlet/Bar/SingleReturnRules.h"
#include "Zephlet/Core/Localized.h"

namespace {

using Platform::Sim::SimKeyboard;
using Platform::Sim::SimWrites;
using Change = SegmentTracking::Change;
using SingleReturn::Ime;
using SingleReturn::Look;

// ---- The segment, pure ----

TEST(SegmentTrackingRules, TheSegmentIsFoundAgainAfterTheFieldChanged) {
    // baseline and caret describe the field when tracking starts, value and valueCaret the same
    // field when it is read later. The anchor is where the segment begins; it starts at the first
    // caret.
    struct Case {
        const char* name;
        QString baseline;
        qsizetype caret;
        QString value;
        qsizetype valueCaret;
        std::optional<SegmentTracking::Segment> segment;
        Change change;
        qsizetype anchorAfter;
    };
    // For the rebased row the baseline "abc" and the value "abX你好" share only "ab". What differs
    // runs from 2 to 5 and ends at the caret, so it is taken as the segment and the anchor moves
    // back to 2. In "xbc你好" the difference runs from 0 to 5 while the caret is at 2, so nothing
    // shows which part the user typed; the segment is given up and the anchor goes to the caret.
    const Case cases[] = {
        {"typed at the end", QStringLiteral("abc"), 3, QStringLiteral("abc你好"), 5,
         SegmentTracking::Segment{{3, 2}, QStringLiteral("你好")}, Change::none, 3},
        {"typed in the middle", QStringLiteral("ab|cd"), 2, QStringLiteral("abXY|cd"), 4,
         SegmentTracking::Segment{{2, 2}, QStringLiteral("XY")}, Change::none, 2},
        {"a line break opening the segment joins the baseline", QStringLiteral("hi"), 2, QStringLiteral("hi\n你好"), 5,
         SegmentTracking::Segment{{3, 2}, QStringLiteral("你好")}, Change::none, 3},
        {"the application changed text before the anchor, the change ends at the caret", QStringLiteral("abc"), 3,
         QStringLiteral("abX你好"), 5, SegmentTracking::Segment{{2, 3}, QStringLiteral("X你好")}, Change::rebased, 2},
        {"a change that does not end at the caret loses the segment", QStringLiteral("abc"), 3,
         QStringLiteral("xbc你好"), 2, std::nullopt, Change::reanchored, 2},
        {"text deleted before the anchor, caret elsewhere", QStringLiteral("abcdef"), 6, QStringLiteral("abef"), 1,
         std::nullopt, Change::reanchored, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tracker for each row, because a read can change the baseline and the anchor.
        SegmentTracking tracking;
        tracking.start(SegmentTracking::Field{c.baseline, c.caret});
        const SegmentTracking::Read read = tracking.read({c.value, c.valueCaret});
        EXPECT_EQ(read.segment, c.segment);
        EXPECT_EQ(read.change, c.change);
        EXPECT_EQ(tracking.anchor(), c.anchorAfter);
        // Once repaired, the same field reads the same without repair.
        const SegmentTracking::Read again = tracking.read({c.value, c.valueCaret});
        // If a repair did not settle the state, each later read of an unchanged field would report
        // another change.
        EXPECT_EQ(again.change, Change::none);
    }
}

TEST(SegmentTrackingRules, APeekChangesNothingAndAnUnreadableFieldStartsAtZero) {
    SegmentTracking tracking;
    tracking.start(SegmentTracking::Field{QStringLiteral("abc"), 3});
    // These are the same three situations as in the table above: plain typing, a change that ends
    // at the caret, and one that does not. The text found is what a read would find.
    EXPECT_EQ(tracking.peek({QStringLiteral("abc你好"), 5}), QStringLiteral("你好"));
    EXPECT_EQ(tracking.peek({QStringLiteral("abX你好"), 5}), QStringLiteral("X你好"));
    EXPECT_EQ(tracking.peek({QStringLiteral("xbc你好"), 2}), std::nullopt);
    // The second and third peek would each have moved the anchor had they been reads. Unchanged
    // values here show that a peek can be made at any time without disturbing the tracking.
    EXPECT_EQ(tracking.baseline(), QStringLiteral("abc"));
    EXPECT_EQ(tracking.anchor(), 3);
    // With no field to read, the earlier baseline must not survive, or the next read would compare
    // against another field's text.
    tracking.start(std::nullopt);
    EXPECT_EQ(tracking.baseline(), QString());
    EXPECT_EQ(tracking.anchor(), 0);
}

// ---- The held Return, pure ----

TEST(SingleReturnRules, TheLookPassesTheReturnsThatAreNotTheUsers) {
    // typed tells whether the user has typed, noMiss that no failed replacement is pending, and
    // peekHasCJK what a look at the segment found, with nullopt when there was no answer. The
    // result is the reason for letting the Return go, or nullopt if it must be resolved further.
    struct Case {
        const char* name;
        Look look;
        bool typed, noMiss;
        std::optional<bool> peekHasCJK;
        std::optional<QString> by; // none: the resolution goes on
    };
    // Typing alone does not claim the Return: an absent or unchecked look with a peek that found
    // no CJK still lets it go. A peek without an answer is not taken as a no, so the unchecked row
    // with nothing peeked goes on. A pending miss changes only the reason given for an untyped
    // Return.
    const Case cases[] = {
        {"native text before the caret", Look::native, true, true, std::nullopt, std::nullopt},
        {"a released paragraph", Look::released, true, true, std::nullopt, QStringLiteral("released")},
        {"typed, no native text", Look::absent, true, true, false, QStringLiteral("no_native")},
        {"typed, no native before the caret, but the segment has some", Look::absent, true, true, true, std::nullopt},
        {"not typed, nothing pending", Look::absent, false, true, std::nullopt, QStringLiteral("passed")},
        {"not typed, a miss in another field", Look::absent, false, false, std::nullopt,
         QStringLiteral("miss_elsewhere")},
        {"unchecked, not typed", Look::unchecked, false, true, std::nullopt, QStringLiteral("passed")},
        {"unchecked, typed Latin", Look::unchecked, true, true, false, QStringLiteral("no_native")},
        {"unchecked, typed CJK", Look::unchecked, true, true, true, std::nullopt},
        {"unchecked, typed, nothing peeked", Look::unchecked, true, true, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SingleReturn::passAtLook(c.look, c.typed, c.noMiss, c.peekHasCJK), c.by);
    }
    // Native text already seen before the caret lets the resolution go on whatever a peek would
    // say, so none is asked for in that case.
    EXPECT_TRUE(SingleReturn::wantsPeek(Look::absent, true, true, true));
    EXPECT_FALSE(SingleReturn::wantsPeek(Look::native, true, true, true));
    EXPECT_FALSE(SingleReturn::wantsPeek(Look::unchecked, true, true, false));
}

TEST(SingleReturnRules, TheInputMethodHasItsSayFirst) {
    // marked is the length of the text the input method has marked in the field, nullopt if the
    // field reports none, and elapsed is the number of seconds since the Return was pressed. retry
    // means to ask again a little later, so these two values can change from one call to the next.
    struct Case {
        const char* name;
        bool byKeys, candidate;
        std::optional<qint64> marked;
        bool endsInLetter;
        double elapsed;
        Ime ime;
    };
    // Time settles the doubtful cases. Composing by keys with nothing on screen is retried at 0.05
    // s and held at 0.15 s; marked text is retried at first and passed at 0.03 s. A marked length
    // of 0 is a clear statement that nothing is being composed and outweighs a trailing letter,
    // but it does not outweigh keys that are still composing: at 0.2 s that Return is held.
    const Case cases[] = {
        {"nothing composing", false, false, std::nullopt, false, 0, Ime::goOn},
        {"composing by keys, candidates show", true, true, std::nullopt, false, 0, Ime::pass},
        {"composing by keys, nothing shows yet", true, false, std::nullopt, false, 0.05, Ime::retry},
        {"composing by keys, nothing showed for 0.15 s", true, false, std::nullopt, false, 0.15, Ime::hold},
        {"candidates beside a word still spelled", false, true, std::nullopt, true, 0, Ime::hold},
        {"candidates beside finished text", false, true, std::nullopt, false, 0, Ime::goOn},
        {"pinyin marked, just pressed", false, false, 3, false, 0, Ime::retry},
        {"pinyin marked after 0.03 s", false, false, 3, false, 0.03, Ime::pass},
        {"pinyin marked, composing by keys", true, false, 3, false, 0, Ime::pass},
        {"an empty marked range", false, true, 0, true, 0, Ime::goOn},
        {"an empty marked range while composing by keys", true, false, 0, false, 0.2, Ime::hold},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SingleReturn::inputMethod(c.byKeys, c.candidate, c.marked, c.endsInLetter, c.elapsed), c.ime);
    }
    using R = SingleReturn::Range;
    // An absent or empty range gives way to the second one. {6, 3} begins exactly where {4, 2}
    // ends, so the two join into 4 to 9, that is {4, 5}. A gap, as between 6 and 8, keeps the
    // first range as it is, because joining would take in text that belongs to neither.
    EXPECT_EQ(SingleReturn::widened(std::nullopt, R{4, 2}), (R{4, 2}));
    EXPECT_EQ(SingleReturn::widened(R{6, 0}, R{4, 2}), (R{4, 2}));
    EXPECT_EQ(SingleReturn::widened(R{6, 3}, R{4, 2}), (R{4, 5})); // touching
    EXPECT_EQ(SingleReturn::widened(R{8, 3}, R{4, 2}), (R{8, 3})); // disjoint
    // An apostrophe separates syllables in pinyin, so a word that ends in one is still being
    // spelled.
    EXPECT_TRUE(SingleReturn::endsInLetter(QStringLiteral("nihao")));
    EXPECT_TRUE(SingleReturn::endsInLetter(QStringLiteral("xi'")));
    EXPECT_FALSE(SingleReturn::endsInLetter(QStringLiteral("你好")));
}

// ---- The mode on the simulated desktop ----

// Resident mode on in the chat field, the single-line mode switched on
// directly (nothing in the program enters it), the native language
// Chinese. The model's commit is not wired: tests hand the translation to
// the coordinator's commit themselves.
class SingleLineModeTest : public BarTest {
protected:
    // Language and clipboard are set before the bar is made, and the single-line mode is switched
    // on only after the toggle has brought the bar up in the chat field.
    void SetUp() override {
        BarTest::SetUp();
        prefs->setNativeLanguage(QStringLiteral("zh-Hans"));
        // A known content for the user's clipboard. The tests below compare with it to see whether
        // a paste or a failed replacement gave the clipboard back.
        Platform::pasteboards().general().setString(QStringLiteral("mine"));
        make();
        bar->toggle();
        bar->setSingle(true);
    }
    // Returns a reference into the simulation, so an assignment changes the field at once without
    // going through a key or a write request.
    Platform::Sim::SimTextField& chatField() { return sim().accessibility().field(field); }
    // The user typed into the field: its text and caret change, and a key
    // went through the tap.
    void typeIntoField(const QString& value) {
        // The text is changed before the key is sent, so that whatever reads the field because of
        // the key finds the new text. The letter itself does not matter; it only tells the program
        // that the user typed.
        chatField().value = value;
        chatField().selection = {value.size(), 0};
        typeLetter('a');
        // Gives the bar time to read the field, so that the tests can look at the model's source
        // right afterwards.
        time().advance(0.1);
    }
    // The result tells whether the key went straight through to the application. False means only
    // that it was held back; the program may still post a Return of its own later.
    bool pressReturn() {
        const bool passed = sim().keyboard().type(SimKeyboard::keyDown(Platform::KeyCode::returnKey));
        time().advance(0.01);
        return passed;
    }
    // False means that the program kept the Escape for itself, as it does while an undo is
    // possible.
    bool pressEscape() {
        const bool passed = sim().keyboard().type(SimKeyboard::keyDown(Platform::KeyCode::escape));
        time().advance(0.01);
        return passed;
    }
    // Returns the program posted to the application.
    int postedReturns() {
        // Looks at the keys the program posted, not at those the user typed, so a held Return that
        // is let go later counts here once.
        int n = 0;
        for (const Platform::KeyEvent& e : sim().keyboard().posted())
            if (e.type == Platform::KeyEvent::Type::keyDown && e.keyCode == Platform::KeyCode::returnKey) ++n;
        return n;
    }
    std::optional<QString> clipboard() { return Platform::pasteboards().general().string(); }
    // Types "你好", presses Return and hands over the translation.
    void replaceWithHello() {
        typeIntoField(QStringLiteral("你好"));
        // A failed ASSERT leaves only this helper, not the test that called it. The callers
        // therefore check the field or the clipboard again before they build on the result.
        ASSERT_EQ(model->source(), QStringLiteral("你好"));
        EXPECT_FALSE(pressReturn());
        // The Return has started the replacement, which now waits for a text. The commit below
        // takes the place of the translation that would otherwise arrive.
        ASSERT_TRUE(bar->single().replacing());
        EXPECT_TRUE(bar->busy());
        bar->commit(QStringLiteral("Hello"));
        time().advance(4); // a failure tries both ways
    }
    // The field is emptied before the segment is restarted, so the new baseline is empty and the
    // next typed text is the whole segment.
    void startOver() {
        chatField().value.clear();
        chatField().selection = {0, 0};
        bar->single().restartSegment();
    }
};

TEST_F(SingleLineModeTest, TheHeldReturnIsResolvedByWhatTheFieldHolds) {
    const QString zh = QStringLiteral("zh-Hans"), en = QStringLiteral("en");
    // An empty by means that the row expects no single_return entry in the log, which is so where
    // a replacement starts. passes and replaces can both be false: the unreadable field neither
    // lets the Return through nor replaces anything.
    struct Case {
        const char* name;
        QString native;
        QString typed;
        bool unreadable;
        QString by;
        bool passes;   // the held Return reaches the application
        bool replaces; // a replacement starts
    };
    // The same kind of Latin text passes with Chinese as the native language and is translated
    // with English, because only a CJK native language can be told apart by its script. Blanks
    // pass even then, as there is nothing to translate.
    const Case cases[] = {
        {"Chinese typed: translated in place", zh, QStringLiteral("你好"), false, QString(), false, true},
        {"Latin typed while the native language is Chinese", zh, QStringLiteral("hello"), false,
         QStringLiteral("no_native"), true, false},
        {"Latin typed, the native language English", en, QStringLiteral("hallo"), false, QString(), false, true},
        {"only blanks typed", en, QStringLiteral("  "), false, QStringLiteral("empty"), true, false},
        {"the field cannot be read", zh, QStringLiteral("你好"), true, QStringLiteral("unread"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        prefs->setNativeLanguage(c.native);
        // Made readable again before the restart, since the previous row may have hidden the value
        // and the restart needs the empty field as its baseline.
        chatField().valueUnreadable = false;
        chatField().value.clear();
        chatField().selection = {0, 0};
        bar->single().restartSegment();
        sim().keyboard().clearRecords();
        typeIntoField(c.typed);
        // Hidden only after the typing, so the program knows that the user typed and fails just
        // when the Return has to be resolved.
        chatField().valueUnreadable = c.unreadable;
        // The log keeps growing over the rows, so each row compares with the count it started
        // from.
        const int before = log.count("single_return");
        EXPECT_FALSE(pressReturn()); // held back either way
        time().advance(0.05);
        // A Return that may pass does not go through directly. It is first held and then posted by
        // the program, so it appears here and not in the result of the key press.
        EXPECT_EQ(postedReturns(), c.passes ? 1 : 0);
        EXPECT_EQ(bar->single().replacing(), c.replaces);
        if (!c.by.isEmpty()) {
            ASSERT_EQ(log.count("single_return"), before + 1);
            EXPECT_EQ(log.last("single_return").value("by"), c.by);
        }
        // The Return waits for the replacement, or was settled.
        EXPECT_EQ(keyState().singlePending, c.replaces);
        // No translation is handed over in this test, so the replacement is ended by hand. That
        // must also release the waiting Return, which the next line checks.
        if (c.replaces) bar->single().replaceFailed(QStringLiteral("test"), std::nullopt, std::nullopt);
        EXPECT_FALSE(keyState().singlePending);
        // A miss left behind would change how the next row's blank or untyped Return is judged.
        bar->single().clearMiss(QStringLiteral("test"));
    }
    // An unreadable segment left a note that says so.
    EXPECT_FALSE(model->singleNote.isEmpty());
}

TEST_F(SingleLineModeTest, TheBarFollowsTheSegmentAsTheFieldChanges) {
    // Text that was there before the segment starts is the baseline, so only what follows "abc"
    // may show up as the source.
    chatField().value = QStringLiteral("abc");
    chatField().selection = {3, 0};
    bar->single().restartSegment();
    typeIntoField(QStringLiteral("abc你好"));
    EXPECT_EQ(model->source(), QStringLiteral("你好"));
    EXPECT_TRUE(panel->visible); // typing revealed the bar

    // The application rewrote text before the segment; the change ends at the caret.
    typeIntoField(QStringLiteral("abX你好"));
    // The baseline "abc" and the new value agree only in "ab", so the segment now starts at 2 and
    // takes in the X.
    EXPECT_EQ(model->source(), QStringLiteral("X你好"));
    EXPECT_EQ(log.count("single_rebased"), 1);

    // A click before the segment starts a new one there.
    chatField().selection = {0, 0};
    bar->single().caretMoved(true);
    EXPECT_EQ(model->source(), QString());
    EXPECT_EQ(bar->single().tracking().anchor(), 0);

    // Text pasted at the caret without a key: the poll takes it up.
    chatField().value = QStringLiteral("再见abX你好");
    chatField().selection = {2, 0};
    time().advance(0.7);
    EXPECT_EQ(log.count("single_typed_without_keys"), 1);
    EXPECT_EQ(model->source(), QStringLiteral("再见"));
    // Text that came without keys counts as typed as well, otherwise a Return after a mouse paste
    // would be let go as not the user's.
    EXPECT_TRUE(keyState().typedSinceReplace);
}

TEST_F(SingleLineModeTest, KeysTypedBehindTheHeldReturnFollowItInOrder) {
    typeIntoField(QStringLiteral("hello")); // Latin with a Chinese native language: the Return passes
    // Drops what the typing recorded, so that the list below starts with the Return.
    sim().keyboard().clearRecords();
    // No time runs between these three keys, so the letters arrive while the Return is still
    // unresolved. They have to be held as well, or they would reach the application before it.
    EXPECT_FALSE(sim().keyboard().type(SimKeyboard::keyDown(Platform::KeyCode::returnKey)));
    EXPECT_FALSE(typeLetter('s'));
    EXPECT_FALSE(typeLetter('d'));
    time().advance(0.2);
    QList<int> codes;
    for (const Platform::KeyEvent& e : sim().keyboard().posted())
        if (e.type == Platform::KeyEvent::Type::keyDown) codes.append(e.keyCode);
    // The last code, 2, is the letter d. The order is what matters: if the letters came first they
    // would become part of the message that the Return sends.
    EXPECT_EQ(codes, (QList<int>{Platform::KeyCode::returnKey, Platform::KeyCode::s, 2}));
    EXPECT_FALSE(keyState().singlePending);
    // A queue that was not emptied would leave keys to be posted at some later Return.
    EXPECT_TRUE(keyState().singleQueue.empty());
}

TEST_F(SingleLineModeTest, ReplacedInPlaceAndUndoneWithinTenSeconds) {
    replaceWithHello();
    EXPECT_EQ(chatField().value, QStringLiteral("Hello"));
    EXPECT_EQ(log.last("single_replaced").value("way"), "paste");
    EXPECT_FALSE(bar->busy());
    EXPECT_EQ(clipboard(), QStringLiteral("mine")); // the paste gave the clipboard back
    ASSERT_TRUE(bar->single().undoMemory().has_value());
    // The undo needs the original text, as the field no longer holds it.
    EXPECT_EQ(bar->single().undoMemory()->original, QStringLiteral("你好"));
    EXPECT_EQ(postedReturns(), 0); // the Return was consumed by the replacement

    // The bar stays up with its note while the undo is possible.
    time().advance(5);
    EXPECT_TRUE(panel->visible);
    // The Escape is taken for the undo and must not reach the application, where it could close
    // something.
    EXPECT_FALSE(pressEscape());
    // The undo puts the original back by a replacement of its own, which takes time just like the
    // first one.
    time().advance(2);
    EXPECT_EQ(chatField().value, QStringLiteral("你好"));
    EXPECT_EQ(log.last("single_undo").value("ok"), "true");
    // An undo works once. With the memory and the deadline both gone, the next Escape is an
    // ordinary key again.
    EXPECT_FALSE(bar->single().undoMemory().has_value());
    EXPECT_FALSE(keyState().undoUntil.has_value());
}

TEST_F(SingleLineModeTest, UndoIsRefusedAfterTenSecondsOrOnceTheTextChanged) {
    replaceWithHello();
    ASSERT_EQ(chatField().value, QStringLiteral("Hello"));
    // The replacement ended within the helper's 4 s, so more than ten seconds have passed since.
    time().advance(11);
    // Escape no longer undoes; asked anyway, the undo refuses.
    pressEscape();
    // No entry at all shows that the Escape did not even ask for an undo. The direct call below
    // reaches the second check, which lies in the undo itself and logs its refusal.
    EXPECT_EQ(log.count("single_undo"), 0);
    bar->single().undo();
    time().advance(2);
    EXPECT_EQ(chatField().value, QStringLiteral("Hello"));
    EXPECT_EQ(log.last("single_undo"), (Log::Fields{{"ok", "false"}, {"why", "unusable"}}));

    // Within the window, but the user edited the inserted text.
    startOver();
    replaceWithHello();
    ASSERT_EQ(chatField().value, QStringLiteral("Hello"));
    // The undo may replace only the text it inserted. "Hello" is no longer in the field, so
    // putting the original back would overwrite the user's own edit.
    chatField().value = QStringLiteral("Help");
    bar->single().undo();
    time().advance(2);
    EXPECT_EQ(chatField().value, QStringLiteral("Help"));
    EXPECT_EQ(log.last("single_undo").value("why"), "unusable");
}

TEST_F(SingleLineModeTest, AFailedReplacementCopiesTheTranslationAndGivesTheClipboardBackOnceTaken) {
    // Both ways are blocked, the direct write and the paste, so the replacement has nothing left
    // to try and must end as failed.
    chatField().writes = SimWrites::ignore;
    chatField().ignoresPaste = true;
    replaceWithHello();
    EXPECT_EQ(chatField().value, QStringLiteral("你好"));
    const Log::Fields failed = log.last("single_replace_failed");
    EXPECT_EQ(failed.value("copied"), "true");
    EXPECT_EQ(bar->single().miss(), SingleLayer::Miss::failed);
    EXPECT_FALSE(bar->busy());
    // Nothing is lost: the translation waits on the clipboard, and the note says so.
    EXPECT_EQ(clipboard(), QStringLiteral("Hello"));
    EXPECT_EQ(model->singleNote,
              tr_("InputBar", "input.single.copied.linux", "没换成：译文已复制，可以 Ctrl+V 贴上 · 回车再试，Esc 取消"));
    // Time alone does not take the translation off the clipboard; the user may need a while to
    // paste it.
    time().advance(5);
    EXPECT_EQ(clipboard(), QStringLiteral("Hello"));

    // The user pastes it into the other field: the clipboard is theirs again.
    focus(otherField);
    // Stands for the user's own paste. It goes to the focused field, which accepts pastes, unlike
    // the chat field.
    ASSERT_TRUE(sim().accessibility().postPasteKeystroke());
    // The clipboard is given back a little after the paste, so that the application has read the
    // translation before the old content returns.
    time().advance(0.5);
    EXPECT_EQ(sim().accessibility().field(otherField).value, QStringLiteral("Hello"));
    EXPECT_EQ(clipboard(), QStringLiteral("mine"));
}

TEST_F(SingleLineModeTest, TheClipboardComesBackWhenTheMissEndsAndStaysWhenTheUserCopied) {
    chatField().writes = SimWrites::ignore;
    chatField().ignoresPaste = true;
    replaceWithHello();
    ASSERT_EQ(clipboard(), QStringLiteral("Hello"));
    // The user dropped the failed replacement, so the copy is no longer needed and the earlier
    // content returns at once.
    bar->single().clearMiss(QStringLiteral("escape"));
    EXPECT_EQ(clipboard(), QStringLiteral("mine"));

    // A second failure; the user copies something of their own meanwhile.
    startOver();
    replaceWithHello();
    ASSERT_EQ(clipboard(), QStringLiteral("Hello"));
    // The clipboard now holds something newer than the program's copy. Giving back "mine" would
    // destroy it, so the end of the miss has to leave the clipboard alone.
    Platform::pasteboards().general().setString(QStringLiteral("newer"));
    time().advance(0.5);
    bar->single().clearMiss(QStringLiteral("escape"));
    EXPECT_EQ(clipboard(), QStringLiteral("newer"));
}

TEST_F(SingleLineModeTest, TheTranslationNeverLandsInAnotherFieldOfTheSameApplication) {
    typeIntoField(QStringLiteral("你好"));
    EXPECT_FALSE(pressReturn());
    ASSERT_TRUE(bar->single().replacing());
    // The user moved to another field of the same application before the
    // translation came.
    focus(otherField);
    sim().accessibility().field(otherField).value = QStringLiteral("draft");
    bar->commit(QStringLiteral("Hello"));
    time().advance(2);
    EXPECT_EQ(sim().accessibility().field(otherField).value, QStringLiteral("draft"));
    // The unchanged draft is not enough by itself: this also rules out a write or paste that was
    // sent to the field and had no effect.
    EXPECT_TRUE(sim().accessibility().received(otherField).isEmpty());
    EXPECT_EQ(chatField().value, QStringLiteral("你好"));
    EXPECT_EQ(log.last("single_replace_failed").value("why"), "front_changed");
    EXPECT_EQ(clipboard(), QStringLiteral("Hello")); // kept for the user
    EXPECT_FALSE(bar->busy());
}

TEST_F(SingleLineModeTest, NoTranslationInTimeEndsTheReplacementOnce) {
    typeIntoField(QStringLiteral("你好"));
    EXPECT_FALSE(pressReturn());
    ASSERT_TRUE(bar->single().replacing());
    // The wait for a translation is limited. After about three seconds without a commit the
    // replacement ends by itself, so the bar does not stay busy for ever.
    time().advance(3.1);
    EXPECT_FALSE(bar->single().replacing());
    EXPECT_FALSE(bar->busy());
    EXPECT_EQ(log.last("single_replace_failed").value("why"), "timeout");
    EXPECT_EQ(clipboard(), QStringLiteral("mine")); // nothing to copy
    // A translation arriving late changes nothing.
    bar->commit(QStringLiteral("Hello"));
    time().advance(2);
    EXPECT_EQ(chatField().value, QStringLiteral("你好"));
    // Still one entry: the late text neither restarts the replacement nor reports a second
    // failure.
    EXPECT_EQ(log.count("single_replace_failed"), 1);
}

} // namespace
