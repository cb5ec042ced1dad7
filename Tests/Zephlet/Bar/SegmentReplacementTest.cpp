/*
 * Checks how a stretch of text in another application's field is replaced. Two pure rules come
 * first: which arrow keys select the stretch from the present caret, and whether the text read
 * back afterwards shows a clean replacement. The fixture then runs whole replacements against a
 * simulated field that obeys the posted arrow keys. A replacement selects the range, writes or
 * pastes the new text, reads the field again and reports its result together with the last way it
 * tried. Everything after the call happens in virtual time, so a test can change the desktop
 * halfway through.
 */
#include "Zephlet/Bar/SegmentReplacement.h"
#include "Zephlet/Keys/FillerSim.h"
#include "Zephlet/Text/Text.h"

namespace {

using namespace Filler;
using Platform::AXRange;
using Platform::Sim::SimWrites;

// The three values of SelectionKeys are whether a present selection must first be collapsed, how
// many Right arrows bring the caret to the segment's end, and how many Shift+Left arrows then
// select back to its start. Without a plan the answer is nullopt, and no key should be sent.
TEST(SegmentReplacementRules, SelectionKeysCountCharactersNotUnits) {
    // Caret, selected length and range count UTF-16 units, while the expected key counts are in
    // characters, because an arrow key steps over a whole character. Here caret is the start of
    // the selection and selected its length.
    struct Case {
        const char* name;
        QString value;
        qint64 caret, selected;
        AXRange range;
        std::optional<SelectionKeys> keys;
    };
    const Case cases[] = {
        {"caret at the end", QStringLiteral("say 你好"), 6, 0, {4, 2}, SelectionKeys{false, 0, 2}},
        {"a selection ending there", QStringLiteral("say 你好"), 3, 3, {4, 2}, SelectionKeys{true, 0, 2}},
        {"caret inside", QStringLiteral("say 你好"), 5, 0, {4, 2}, SelectionKeys{false, 1, 2}},
        {"caret at the start", QStringLiteral("say 你好"), 4, 0, {4, 2}, SelectionKeys{false, 2, 2}},
        {"an emoji is one character", QStringLiteral("a👍🏽b"), 5, 0, {1, 4}, SelectionKeys{false, 0, 1}},
        {"a combining mark goes with its letter", QStringLiteral("cafe\u0301!"), 3, 0, {2, 3},
         SelectionKeys{false, 1, 2}},
        {"a boundary inside the emoji", QStringLiteral("a👍🏽b"), 6, 0, {1, 2}, std::nullopt},
        {"a boundary between letter and mark", QStringLiteral("cafe\u0301"), 5, 0, {3, 1}, std::nullopt},
        {"caret before the segment", QStringLiteral("say 你好"), 2, 0, {4, 2}, std::nullopt},
        {"caret after it", QStringLiteral("say 你好!"), 7, 0, {4, 2}, std::nullopt},
        {"range beyond the value", QStringLiteral("say"), 3, 0, {2, 5}, std::nullopt},
        {"empty range", QStringLiteral("say"), 3, 0, {3, 0}, std::nullopt},
        {"negative selection counts as none", QStringLiteral("say 你好"), 6, -4, {4, 2}, SelectionKeys{false, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(selectionKeys(c.value, c.caret, c.selected, c.range), c.keys);
    }
}

TEST(SegmentReplacementRules, ReadbackProvesACleanReplacement) {
    // The range {3, 2} splits this into the prefix "Hi ", the segment and the suffix " there". The
    // check demands that prefix and suffix survive and looks at what stands between them.
    const QString before = QStringLiteral("Hi 你好 there");
    const AXRange range{3, 2};
    // Without an inserted text any middle is accepted; with one, the middle must match it once the
    // spaces are normalized.
    struct Case {
        const char* name;
        std::optional<QString> after;
        std::optional<QString> inserted;
        Readback result;
    };
    // Prefix and suffix have 3 + 6 = 9 units. "Hi  there" has 9 and passes with an empty middle.
    // "Hi there" has 8: it starts and ends correctly, but only by using its one space twice, so
    // the length must be checked too. An unreadable field counts as unchanged, not as wrong.
    const Case cases[] = {
        {"unreadable", std::nullopt, std::nullopt, Readback::unchanged},
        {"unchanged", before, QStringLiteral("hello"), Readback::unchanged},
        {"written: any middle", QStringLiteral("Hi whatever there"), std::nullopt, Readback::ok},
        {"pasted as sent", QStringLiteral("Hi hello you there"), QStringLiteral("hello you"), Readback::ok},
        {"pasted with a no-break and a doubled space", QStringLiteral("Hi hello\u00A0 you there"),
         QStringLiteral("hello you"), Readback::ok},
        {"pasted something else", QStringLiteral("Hi howdy there"), QStringLiteral("hello"), Readback::wrong},
        {"a newline appended", QStringLiteral("Hi hello there\n"), QStringLiteral("hello"), Readback::wrong},
        {"text before reformatted", QStringLiteral("HI hello there"), std::nullopt, Readback::wrong},
        {"segment removed", QStringLiteral("Hi  there"), std::nullopt, Readback::ok},
        {"shorter than prefix and suffix", QStringLiteral("Hi there"), std::nullopt, Readback::wrong},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(readback(before, c.after, range, c.inserted), c.result);
    }
    // Runs of no-break spaces, tabs and newlines shrink to one plain space, and those at the ends
    // disappear.
    EXPECT_EQ(normalizedSpaces(QStringLiteral("\u00A0 a \t b\n")), QStringLiteral("a b"));
}

// A field of the simulated desktop that follows the arrow keys the program
// posts, as a text field does: Right collapses a selection or moves one
// character, Shift+Left grows the selection by one character leftwards.
class SegmentReplacementTest : public FillerSim {
protected:
    // The handler edits the scripted field directly, so the base set-up has to run first to create
    // the simulation it hooks into.
    void SetUp() override {
        FillerSim::SetUp();
        sim().keyboard().setOnPosted([this](const Platform::KeyEvent& key) {
            // Key-up events are skipped, as each press would otherwise move the caret twice.
            if (key.type != Platform::KeyEvent::Type::keyDown || !followsKeys) return;
            auto& f = script();
            const qint64 end = f.selection.location + f.selection.length;
            if (key.keyCode == kRightArrow.first) {
                // With a selection, Right only collapses to its end and moves no further. That is
                // why dropping an old selection costs a key of its own.
                if (f.selection.length > 0) {
                    f.selection = AXRange{end, 0};
                } else if (f.selection.location < f.value.size()) {
                    // Looks for the character that starts at the caret and jumps to its end, so an
                    // emoji of four units is passed in one step. A caret in the middle of a
                    // character matches none and stays put.
                    for (const Text::Range& c : Text::characterRanges(f.value)) {
                        if (c.location != f.selection.location) continue;
                        f.selection = AXRange{c.end(), 0};
                        break;
                    }
                }
            } else if (key.keyCode == kShiftLeftArrow.first && f.selection.location > 0) {
                // The end stays fixed while the start moves to the beginning of the character
                // before it. In "ok 👍🏽你好" with the caret at 9 the start goes 8, 7 and then 3,
                // which gives {3, 6} after three keys.
                const qint64 start = Text::characterStart(f.value, f.selection.location - 1);
                f.selection = AXRange{start, end - start};
            }
        });
    }
    void TearDown() override {
        // The handler captures this fixture, so it is removed while the fixture is still whole.
        sim().keyboard().setOnPosted(nullptr);
        FillerSim::TearDown();
    }

    // The way is the last one tried, which need not be the one asked for: a write that has no
    // effect can end as a paste.
    struct Outcome {
        Replace result = Replace::ok;
        ReplaceWay way = ReplaceWay::write;
        bool operator==(const Outcome&) const = default;
    };
    // Replaces and lets virtual time run until it ended; the outcome and how
    // often the completion ran.
    std::optional<Outcome> replace(AXRange range, const QString& text, ReplaceWay way = ReplaceWay::write,
                                   bool byKeys = false, std::optional<qint32> front = kPid,
                                   std::function<void()> meanwhile = {}) {
        // Stays empty if the completion does not run. Comparing the result with an expected
        // outcome then fails, so a replacement that hangs is noticed.
        std::optional<Outcome> out;
        int calls = 0;
        replaceSegment(range, text, field, way, byKeys, front, [&](Replace result, ReplaceWay last) {
            out = Outcome{result, last};
            ++calls;
        });
        // Runs after the replacement has been started and before the clock is run to the end, so
        // it can disturb the replacement halfway.
        if (meanwhile) meanwhile();
        // The completion refers to local variables, so the replacement must be finished before
        // this function returns. Ten virtual seconds are the allowance for that.
        time().advance(10);
        EXPECT_LE(calls, 1);
        return out;
    }
    // Counts key-down events since the records were last cleared, over all replacements in
    // between.
    int keysPosted() {
        int n = 0;
        for (const auto& key : sim().keyboard().posted())
            if (key.type == Platform::KeyEvent::Type::keyDown) ++n;
        return n;
    }
    // Off, the field behaves like one that ignores the posted arrow keys.
    bool followsKeys = true;
};

TEST_F(SegmentReplacementTest, NothingToDoOrNothingToReadTouchesNothing) {
    // The segment {3, 5} already reads "hello", so the first replacement succeeds with nothing to
    // do. The text has 8 units, so the range {3, 9}, which would end at 12, fails before anything
    // is touched.
    setText(QStringLiteral("Hi hello"));
    EXPECT_EQ(replace({3, 5}, QStringLiteral("hello")), (Outcome{Replace::ok, ReplaceWay::write}));
    EXPECT_EQ(replace({3, 9}, QStringLiteral("x")), (Outcome{Replace::selectFailed, ReplaceWay::write}));
    // With no value to read, the range cannot be checked, and the attempt ends before a key or a
    // write.
    script().valueUnreadable = true;
    EXPECT_EQ(replace({0, 2}, QStringLiteral("x")), (Outcome{Replace::selectFailed, ReplaceWay::write}));
    EXPECT_TRUE(ax().received(field).isEmpty());
    EXPECT_EQ(keysPosted(), 0);
}

TEST_F(SegmentReplacementTest, ASelectedRangeIsWrittenWithoutKeys) {
    setText(QStringLiteral("Hi 你好"));
    // Keys are allowed in this call, but the selection already equals the range, so none may be
    // sent.
    script().selection = AXRange{3, 2};
    EXPECT_EQ(replace({3, 2}, QStringLiteral("hello"), ReplaceWay::write, true),
              (Outcome{Replace::ok, ReplaceWay::write}));
    EXPECT_EQ(script().value, QStringLiteral("Hi hello"));
    EXPECT_EQ(keysPosted(), 0);
}

TEST_F(SegmentReplacementTest, KeysSelectOneCharacterAtATime) {
    // The expected keys are Right arrows plus Shift+Left arrows. In "ab 你好吗" the caret at 4 needs
    // two Rights to reach the end at 6 and three Shift+Left back to 3, five in all.
    struct Case {
        const char* name;
        QString value;
        AXRange range;
        qint64 caret;
        int keys;
        QString result;
    };
    const Case cases[] = {
        {"an emoji of four units", QStringLiteral("ok 👍🏽你好"), {3, 6}, 9, 3, QStringLiteral("ok thumbs")},
        {"a letter with a combining mark", QStringLiteral("x cafe\u0301"), {2, 5}, 7, 4, QStringLiteral("x thumbs")},
        {"caret inside the segment", QStringLiteral("ab 你好吗"), {3, 3}, 4, 2 + 3, QStringLiteral("ab thumbs")},
        {"caret at the segment's start", QStringLiteral("你好 ab"), {0, 2}, 0, 2 + 2, QStringLiteral("thumbs ab")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The key count runs across replacements, so each row starts from an empty record.
        sim().keyboard().clearRecords();
        setText(c.value, c.caret);
        EXPECT_EQ(replace(c.range, QStringLiteral("thumbs"), ReplaceWay::write, true),
                  (Outcome{Replace::ok, ReplaceWay::write}));
        EXPECT_EQ(script().value, c.result);
        EXPECT_EQ(keysPosted(), c.keys);
    }
}

TEST_F(SegmentReplacementTest, TooManyKeysOrACaretBeforeTheSegmentSelectNothing) {
    // Each of these characters is a single unit, so selecting all 401 from the end takes 401 keys,
    // one over the limit.
    const QString long_ = QString(QStringLiteral("字")).repeated(401);
    setText(long_);
    EXPECT_EQ(replace({0, 401}, QStringLiteral("x"), ReplaceWay::write, true),
              (Outcome{Replace::selectFailed, ReplaceWay::write}));
    // The caret at 1 lies before the segment's start at 3, a position for which there is no plan
    // of keys.
    setText(QStringLiteral("ab 你好"), 1);
    EXPECT_EQ(replace({3, 2}, QStringLiteral("x"), ReplaceWay::write, true),
              (Outcome{Replace::selectFailed, ReplaceWay::write}));
    // 400 keys are still tried.
    setText(long_.left(400));
    EXPECT_EQ(replace({0, 400}, QStringLiteral("x"), ReplaceWay::write, true),
              (Outcome{Replace::ok, ReplaceWay::write}));
    // The records were not cleared in this test, so exactly 400 also proves that the two refused
    // attempts sent no key.
    EXPECT_EQ(keysPosted(), 400);
    EXPECT_EQ(script().value, QStringLiteral("x"));
}

TEST_F(SegmentReplacementTest, SelectionThatNeverComesIsGivenUpWithoutLeavingItHalfMade) {
    followsKeys = false;
    setText(QStringLiteral("ab 你好"));
    script().selection = AXRange{4, 1}; // the keys do not move it
    EXPECT_EQ(replace({3, 2}, QStringLiteral("x"), ReplaceWay::write, true),
              (Outcome{Replace::selectFailed, ReplaceWay::write}));
    // One Right arrow more drops the half-made selection.
    const auto posted = sim().keyboard().posted();
    // The last element is read next, so an empty list has to stop the test here.
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted.back().keyCode, kRightArrow.first);
    // One Right to drop the old selection, two Shift+Left for the two characters, and one Right to
    // clean up.
    EXPECT_EQ(keysPosted(), 1 + 2 + 1);
    EXPECT_TRUE(ax().received(field).isEmpty());
}

TEST_F(SegmentReplacementTest, LosingTheFieldStopsTheKeysAndNothingIsTypedElsewhere) {
    // Each change takes away the field that the keys are meant for: once through the application
    // in front, once through the focus inside the same application.
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const Platform::AXElement other = ax().addField(window, Platform::Sim::SimTextField{});
    const Case cases[] = {
        {"another application in front", [this] { desktop().setFrontmost(kOtherPid); }},
        {"another field of the same application", [this, other] { ax().focus(kPid, other); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the previous row's change, so that every row starts with the right application
        // and field and with no keys counted.
        desktop().setFrontmost(kPid);
        ax().focus(kPid, field);
        sim().keyboard().clearRecords();
        setText(QStringLiteral("ab 你好你好你好"));
        // The segment needs six Shift+Left, and 0.02 s is too short for all of them, so the change
        // comes in the middle of the selecting.
        const auto outcome = replace({3, 6}, QStringLiteral("x"), ReplaceWay::write, true, kPid, [&] {
            time().advance(0.02); // a few keys went out
            c.change();
        });
        EXPECT_EQ(outcome, (Outcome{Replace::frontChanged, ReplaceWay::write}));
        EXPECT_LT(keysPosted(), 6);
        EXPECT_EQ(script().selection.length, 0); // collapsed
        EXPECT_TRUE(ax().received(field).isEmpty());
        EXPECT_TRUE(ax().received(other).isEmpty());
    }
}

// A paste keystroke goes to whichever field has the focus, not to the field whose text was
// selected. The selection is already right here, so only the check of the focus can stop the
// paste.
TEST_F(SegmentReplacementTest, PasteIntoAnotherFocusedFieldIsRefused) {
    const Platform::AXElement other = ax().addField(window, Platform::Sim::SimTextField{});
    setText(QStringLiteral("ab 你好"));
    script().selection = AXRange{3, 2};
    ax().focus(kPid, other);
    EXPECT_EQ(replace({3, 2}, QStringLiteral("hello"), ReplaceWay::paste),
              (Outcome{Replace::frontChanged, ReplaceWay::paste}));
    EXPECT_EQ(ax().pasteKeystrokes(), 0);
    EXPECT_TRUE(ax().received(other).isEmpty());
}

// The write is tried first. When the value read back is unchanged, the paste follows, and only
// when that changes nothing either is the result a mismatch, reported with paste as the last way.
TEST_F(SegmentReplacementTest, IgnoredWriteThenPasteThenMismatch) {
    setText(QStringLiteral("ab 你好"));
    script().writes = SimWrites::ignore;
    script().ignoresPaste = true;
    // The paste has to borrow the clipboard, so it first gets content whose return can be checked
    // at the end.
    clipboard().copyFromOtherApp(userItems());
    EXPECT_EQ(replace({3, 2}, QStringLiteral("hello")), (Outcome{Replace::mismatch, ReplaceWay::paste}));
    EXPECT_EQ(ax().pasteKeystrokes(), 1);
    EXPECT_EQ(script().value, QStringLiteral("ab 你好"));

    // A paste that lands after the ignored write is fine.
    script().ignoresPaste = false;
    EXPECT_EQ(replace({3, 2}, QStringLiteral("hello")), (Outcome{Replace::ok, ReplaceWay::paste}));
    EXPECT_EQ(script().value, QStringLiteral("ab hello"));
    // The user's clipboard came back.
    EXPECT_EQ(clipboard().items(), userItems());
}

// Once the text around the segment has moved, a second way could put the translation in the wrong
// place. The attempt therefore ends as misplaced, still with write as its way, instead of falling
// back to a paste.
TEST_F(SegmentReplacementTest, FieldThatChangesAroundTheSegmentIsMisplaced) {
    setText(QStringLiteral("ab 你好 cd"));
    script().writes = SimWrites::ignore;
    // The extra line break leaves the prefix "ab " intact, but the value no longer ends with the
    // suffix " cd", which is what gives the change away.
    const auto outcome = replace({3, 2}, QStringLiteral("hello"), ReplaceWay::write, false, kPid, [this] {
        script().value = QStringLiteral("ab 你好 cd\n"); // the field appends a line break meanwhile
    });
    EXPECT_EQ(outcome, (Outcome{Replace::misplaced, ReplaceWay::write}));
}

} // namespace
