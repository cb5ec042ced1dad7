#include "Zephlet/Keys/KeyRouting.h"

#include <QKeyEvent>

#include <gtest/gtest.h>

#include <vector>

#include "Platform/Sim/SimKeyboard.h"
#include "Support/SimTest.h"

namespace {
using namespace KeyRouting;
using Platform::KeyEvent;
using Platform::Sim::SimKeyboard;
namespace Flags = Platform::KeyFlags;
using Case = Action::Case;

constexpr std::uint16_t A = 0, C = 8, V = 9, T = 17, ONE = 18, RETURN = 36, TAB = 48, SPACE = 49, DELETE = 51,
                        ESCAPE = 53, F5 = 96, UP = 126, DOWN = 125, LEFT = 123;
constexpr std::int32_t kTarget = 42;
constexpr std::int32_t kOther = 77;

KeyEvent key(std::uint16_t code, std::uint64_t flags = 0, const QString& text = {}) {
    return SimKeyboard::keyDown(code, flags, text);
}

Decision passes(Case kind = Case::none) { return {false, Action::of(kind)}; }
Decision swallows(Case kind = Case::none) { return {true, Action::of(kind)}; }
} // namespace

TEST(KeyRoutingTest, KindsOfKeyCodes) {
    const std::vector<std::pair<int, Kind>> cases = {
        {-1, Kind::plain},       {0, Kind::plain},          {35, Kind::plain},        {36, Kind::returnKey},
        {76, Kind::returnKey},   {49, Kind::space},         {53, Kind::escape},       {48, Kind::tab},
        {51, Kind::deleteBackward}, {117, Kind::deleteForward}, {123, Kind::left},    {124, Kind::right},
        {126, Kind::up},         {125, Kind::down},         {115, Kind::home},        {119, Kind::end},
        {116, Kind::pageUp},     {121, Kind::pageDown},     {63, Kind::function},     {64, Kind::function},
        {72, Kind::function},    {74, Kind::function},      {96, Kind::function},     {114, Kind::function},
        {122, Kind::function},   {102, Kind::plain},        {104, Kind::plain},       {127, Kind::plain},
        {50, Kind::plain},       {300, Kind::plain},
    };
    for (const auto& [code, expected] : cases) EXPECT_EQ(kind(code), expected) << code;
    int functionKeys = 0;
    for (int code = 0; code < 256; ++code) functionKeys += kind(code) == Kind::function;
    EXPECT_EQ(functionKeys, 25);
}

TEST(KeyRoutingTest, RouteTable) {
    struct Row {
        const char* name;
        Press press;
        State state;
        Route expected;
    };
    const Press letter{Kind::plain, false, false, false, false, true, false};
    const Press digit{Kind::plain, false, false, false, false, false, false};
    const Press cmdV{Kind::plain, true, false, false, true, true, false};
    const Press cmdC{Kind::plain, true, false, false, false, true, false};
    auto ofKind = [](Kind k) { return Press{k, false, false, false, false, false, false}; };
    Press optionLetter = letter;
    optionLetter.option = true;
    Press controlLetter = letter;
    controlLetter.control = true;
    Press fnLetter = letter;
    fnLetter.function = true;
    Press cmdControlV = cmdV;
    cmdControlV.control = true;

    const State hidden{false, false, false, false, true, true};
    const State emptyBar{false, false, true, false, true, true};
    const State textBar{false, true, true, false, true, true};
    State inBarText{true, true, true, false, true, true};
    State inBarEmpty{true, false, true, false, true, true};
    State escapeToApp = emptyBar;
    escapeToApp.escapeToApp = true;
    State inBarMidText = inBarText;
    inBarMidText.caretOnFirstLine = false;
    inBarMidText.caretOnLastLine = false;

    const std::vector<Row> rows = {
        {"hidden: a letter takes the keyboard", letter, hidden, Route::takeKeyboard},
        {"hidden: a digit stays", digit, hidden, Route::none},
        {"hidden: option+letter stays", optionLetter, hidden, Route::none},
        {"hidden: fn+letter stays", fnLetter, hidden, Route::none},
        {"hidden: command+V stays", cmdV, hidden, Route::none},
        {"command+V takes the keyboard", cmdV, emptyBar, Route::takeKeyboard},
        {"command+V in the bar stays", cmdV, inBarEmpty, Route::none},
        {"command+control+V stays", cmdControlV, emptyBar, Route::none},
        {"command+C stays", cmdC, textBar, Route::none},
        {"control+letter stays", controlLetter, textBar, Route::none},
        {"delete without text stays", ofKind(Kind::deleteBackward), emptyBar, Route::none},
        {"forward delete without text stays", ofKind(Kind::deleteForward), emptyBar, Route::none},
        {"delete with text takes the keyboard", ofKind(Kind::deleteBackward), textBar, Route::takeKeyboard},
        {"function keys stay", ofKind(Kind::function), textBar, Route::none},
        {"escape hides", ofKind(Kind::escape), emptyBar, Route::hide},
        {"escape belongs to the application", ofKind(Kind::escape), escapeToApp, Route::none},
        {"escape in the bar stays", ofKind(Kind::escape), inBarText, Route::none},
        {"page down with text in the bar goes to the app", ofKind(Kind::pageDown), inBarText, Route::handToApp},
        {"page up with text outside stays", ofKind(Kind::pageUp), textBar, Route::none},
        {"up on the first line goes to the app", ofKind(Kind::up), inBarText, Route::handToApp},
        {"up on a later line stays", ofKind(Kind::up), inBarMidText, Route::none},
        {"down on the last line goes to the app", ofKind(Kind::down), inBarText, Route::handToApp},
        {"down on an earlier line stays", ofKind(Kind::down), inBarMidText, Route::none},
        {"up with text outside the bar stays", ofKind(Kind::up), textBar, Route::none},
        {"return with text takes the keyboard", ofKind(Kind::returnKey), textBar, Route::takeKeyboard},
        {"left with text in the bar stays", ofKind(Kind::left), inBarText, Route::none},
        {"left with text outside takes the keyboard", ofKind(Kind::left), textBar, Route::takeKeyboard},
        {"navigation in an empty bar goes to the app", ofKind(Kind::home), inBarEmpty, Route::handToApp},
        {"navigation outside an empty bar stays", ofKind(Kind::end), emptyBar, Route::none},
        {"return without text may pass", ofKind(Kind::returnKey), emptyBar, Route::returnKey},
        {"return in an empty bar stays", ofKind(Kind::returnKey), inBarEmpty, Route::none},
        {"space without text takes the keyboard", ofKind(Kind::space), emptyBar, Route::takeKeyboard},
        {"option+letter with the bar shown counts as typing", optionLetter, emptyBar, Route::takeKeyboard},
        {"tab in an empty bar stays", ofKind(Kind::tab), inBarEmpty, Route::none},
    };
    for (const Row& row : rows) EXPECT_EQ(route(row.press, row.state), row.expected) << row.name;
}

TEST(KeyRoutingTest, HotKeysMatchKeyCodeAndExactModifiers) {
    const QList<KeyCombo> combos = {{T, KeyModifiers::control | KeyModifiers::option, QStringLiteral("T")},
                                    {T, KeyModifiers::control | KeyModifiers::shift, QString()},
                                    {SPACE, KeyModifiers::command, QString()}};
    EXPECT_TRUE(isHotKey(T, Flags::control | Flags::option, combos));
    EXPECT_TRUE(isHotKey(T, Flags::control | Flags::shift | Flags::capsLock, combos));
    EXPECT_TRUE(isHotKey(SPACE, Flags::command | Flags::function, combos));
    EXPECT_FALSE(isHotKey(T, Flags::control, combos));
    EXPECT_FALSE(isHotKey(T, Flags::control | Flags::option | Flags::command, combos));
    EXPECT_FALSE(isHotKey(A, Flags::control | Flags::option, combos));
    EXPECT_FALSE(isHotKey(T, Flags::control | Flags::option, {}));
}

TEST(KeyRoutingTest, PlainLetters) {
    EXPECT_TRUE(isPlainLetter(key(A, 0, QStringLiteral("a"))));
    EXPECT_TRUE(isPlainLetter(key(A, Flags::shift, QStringLiteral("A"))));
    EXPECT_FALSE(isPlainLetter(key(A, Flags::option, QStringLiteral("a"))));
    EXPECT_FALSE(isPlainLetter(key(A, Flags::command, QStringLiteral("a"))));
    EXPECT_FALSE(isPlainLetter(key(ONE, 0, QStringLiteral("1"))));
    EXPECT_FALSE(isPlainLetter(key(A, 0, QStringLiteral("ä"))));  // another layout
    EXPECT_FALSE(isPlainLetter(key(A, 0, QStringLiteral("ab")))); // not one character
    EXPECT_FALSE(isPlainLetter(key(A)));
}

// Keys the tap queued reach the bar as typed: the desktop's modifiers (a
// Ctrl+V stays Ctrl+V, never Super+V), another layout's characters, and the
// native key and state, and a key read back from the bar's window keeps
// them, so the bar can hand it to the application unchanged.
TEST(KeyRoutingTest, BarEventsKeepModifiersCharactersAndTheNativeKey) {
    struct Case {
        std::uint16_t code;
        std::uint64_t flags;
        const char16_t* text;
        int qtKey;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {V, Flags::control, u"v", Qt::Key_V, Qt::ControlModifier},
        {V, Flags::command, u"v", Qt::Key_V, Qt::MetaModifier},
        {A, Flags::shift | Flags::option, u"\u00c5", Qt::Key_A, Qt::ShiftModifier | Qt::AltModifier},
        {5, 0, u"\u043f", Qt::Key_G, Qt::NoModifier},   // Russian group: the key's place, its letter
        {12, 0, u"@", Qt::Key_Q, Qt::NoModifier},        // AltGr+Q on a German layout
        {39, Flags::shift, u"\u00c4", Qt::Key_Apostrophe, Qt::ShiftModifier},
    };
    for (const Case& c : cases) {
        KeyEvent typed = key(c.code, c.flags, QString::fromUtf16(c.text));
        typed.nativeKey = 42;
        typed.nativeState = 0x2000 | 1;
        const auto event = barEvent(typed);
        ASSERT_NE(event, nullptr) << c.code;
        EXPECT_EQ(event->key(), c.qtKey) << c.code;
        EXPECT_EQ(event->modifiers(), c.modifiers) << c.code;
        EXPECT_EQ(event->text(), QString::fromUtf16(c.text)) << c.code;
        const auto back = keyEventFrom(*event);
        ASSERT_TRUE(back.has_value()) << c.code;
        EXPECT_EQ(back->keyCode, c.code);
        EXPECT_EQ(back->flags, c.flags) << c.code;
        EXPECT_EQ(back->characters.toString(), QString::fromUtf16(c.text));
        EXPECT_EQ(back->nativeKey, 42u);
        EXPECT_EQ(back->nativeState, 0x2001u);
    }
}

class KeyDecideTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        state.active = true;
        state.barShown = true;
        state.targetPid = kTarget;
        state.frontPid = kTarget;
        state.hotKeys = {{T, KeyModifiers::control | KeyModifiers::option, QStringLiteral("T")}};
    }
    Decision decide(const KeyEvent& event, std::int32_t destination = kTarget, bool replaying = false) {
        return KeyRouting::decide(event, destination, state, replaying);
    }
    KeyTapState state;
};

TEST_F(KeyDecideTest, InactiveRoutingPassesEveryKey) {
    state.active = false;
    state.switching = true;
    state.single = true;
    for (std::uint16_t code : {A, V, RETURN, ESCAPE}) EXPECT_EQ(decide(key(code, Flags::command)), passes()) << code;
    EXPECT_TRUE(state.queue.empty());
}

TEST_F(KeyDecideTest, HotKeysPassEvenInSingleLineModeAndDuringASwitch) {
    const KeyEvent hotKey = key(T, Flags::control | Flags::option);
    state.switching = true;
    EXPECT_EQ(decide(hotKey), passes());
    state.single = true;
    state.singlePending = true;
    EXPECT_EQ(decide(hotKey), passes());
    EXPECT_TRUE(state.queue.empty());
    EXPECT_TRUE(state.singleQueue.empty());
}

TEST_F(KeyDecideTest, DuringASwitchPasteIsQueuedCopyIsNot) {
    state.switching = true;
    const KeyEvent paste = key(V, Flags::command);
    const KeyEvent letter = key(A, 0, QStringLiteral("a"));
    EXPECT_EQ(decide(paste), swallows());
    EXPECT_EQ(decide(letter), swallows());
    EXPECT_EQ(decide(key(C, Flags::command)), passes(Case::follow));
    EXPECT_EQ(decide(key(A, Flags::control)), passes(Case::follow));
    ASSERT_EQ(state.queue.size(), 2u);
    EXPECT_EQ(state.queue[0], paste);
    EXPECT_EQ(state.queue[1], letter);
}

TEST_F(KeyDecideTest, TakingTheKeyboardStartsASwitchWithThisKeyAlone) {
    time().advance(5);
    state.queue.push_back(key(SPACE)); // left over from an earlier switch
    const KeyEvent letter = key(A, 0, QStringLiteral("a"));
    EXPECT_EQ(decide(letter), swallows(Case::takeKeyboard));
    EXPECT_TRUE(state.switching);
    EXPECT_EQ(state.switchingSince, 5.0);
    ASSERT_EQ(state.queue.size(), 1u);
    EXPECT_EQ(state.queue[0], letter);
}

TEST_F(KeyDecideTest, ReturnPassInAnEmptyBar) {
    EXPECT_EQ(decide(key(RETURN)), swallows()) << "unarmed";
    state.returnPass.armed = true;
    EXPECT_EQ(decide(key(RETURN)), passes(Case::returnPassed));
    time().advance(1.5);
    EXPECT_EQ(decide(key(RETURN)), passes(Case::returnPassed)) << "kept alive";
    time().advance(2.5);
    EXPECT_EQ(decide(key(RETURN)), swallows()) << "too late";
    EXPECT_FALSE(state.returnPass.armed);
    EXPECT_EQ(decide(key(RETURN)), swallows());
}

TEST_F(KeyDecideTest, ArmedReturnIsHeldWhileBusyOrInATerminal) {
    state.returnPass.armed = true;
    state.busy = true;
    EXPECT_EQ(decide(key(RETURN)), swallows());
    state.busy = false;
    state.terminal = true;
    EXPECT_EQ(decide(key(RETURN)), swallows());
    EXPECT_TRUE(state.returnPass.armed);
    EXPECT_FALSE(state.returnPass.lastPassed);
}

TEST_F(KeyDecideTest, WithBarTextReturnTakesTheKeyboardAndArrowsFollow) {
    state.barHasText = true;
    EXPECT_EQ(decide(key(UP)), passes(Case::follow));
    EXPECT_EQ(decide(key(DOWN)), passes(Case::follow));
    EXPECT_EQ(decide(key(RETURN)), swallows(Case::takeKeyboard));
    EXPECT_EQ(state.queue.size(), 1u);
}

TEST_F(KeyDecideTest, PasteWithNothingToPasteFollows) {
    state.pasteboardHasText = false;
    EXPECT_EQ(decide(key(V, Flags::command)), passes(Case::follow));
    state.pasteboardHasText = true;
    EXPECT_EQ(decide(key(V, Flags::command)), swallows(Case::takeKeyboard));
}

TEST_F(KeyDecideTest, KeysAskingForTheKeyboardWhileBusyAreHeld) {
    state.busy = true;
    const KeyEvent letter = key(A, 0, QStringLiteral("a"));
    EXPECT_EQ(decide(letter), swallows());
    EXPECT_FALSE(state.switching);
    ASSERT_EQ(state.heldWhileBusy.size(), 1u);
    EXPECT_EQ(state.heldWhileBusy[0], letter);
    EXPECT_EQ(decide(key(ESCAPE)), swallows(Case::hide)) << "escape still hides";
}

TEST_F(KeyDecideTest, OtherApplicationsKeepTheirKeysUnlessReplayed) {
    EXPECT_EQ(decide(key(A), kOther), passes());
    state.frontPid = kOther;
    EXPECT_EQ(decide(key(A), 0), passes()) << "unknown destination: the frontmost application";
    EXPECT_EQ(decide(key(A), kOther, true), swallows(Case::takeKeyboard));
}

TEST_F(KeyDecideTest, TheBarAsKeyWindowGetsKeysByItself) {
    state.barKey = true;
    EXPECT_EQ(decide(key(A)), passes());
    EXPECT_EQ(decide(key(ESCAPE)), passes());
}

class SingleLineTest : public KeyDecideTest {
protected:
    void SetUp() override {
        KeyDecideTest::SetUp();
        state.single = true;
        state.barShown = false;
    }
    // The coordinator resolves a held Return.
    void resolve() {
        state.singlePending = false;
        state.singleQueue.clear();
    }
};

TEST_F(SingleLineTest, ThreeHeldReturnsThenTheFourthPasses) {
    state.typedSinceReplace = true;
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(decide(key(RETURN)), (Decision{true, Action::singleReturn(false)})) << i;
        resolve();
    }
    EXPECT_EQ(decide(key(RETURN)), (Decision{false, Action::singleReturnEcho(0, true)}));
    // Typing resets the count.
    for (std::uint16_t typed : {A, ONE, SPACE, TAB, DELETE}) {
        state.returnsHeldSinceTyping = 3;
        decide(key(typed));
        EXPECT_EQ(state.returnsHeldSinceTyping, 0) << typed;
    }
    EXPECT_EQ(decide(key(RETURN)).swallow, true);
}

TEST_F(SingleLineTest, HeldReturnRemembersTheComposition) {
    state.imeComposes = true;
    time().advance(3);
    decide(key(A));
    decide(key(A));
    const KeyEvent enter = key(RETURN);
    EXPECT_EQ(decide(enter), (Decision{true, Action::singleReturn(true)}));
    EXPECT_TRUE(state.singlePending);
    EXPECT_EQ(state.lettersAtReturn, 2);
    EXPECT_EQ(state.pendingSince, 3.0);
    ASSERT_EQ(state.singleQueue.size(), 1u);
    EXPECT_EQ(state.singleQueue[0], enter);
    // Keys wait behind it; Command and Control combinations do not.
    EXPECT_EQ(decide(key(A), kOther), swallows());
    EXPECT_EQ(decide(key(C, Flags::command)), passes());
    EXPECT_EQ(state.singleQueue.size(), 2u);
}

TEST_F(SingleLineTest, OwnReturnInsideTheEchoWindowPassesOnce) {
    state.typedSinceReplace = true;
    state.returnEchoUntil = 0.5;
    KeyEvent own = key(RETURN);
    own.sourcePid = state.selfPid;
    EXPECT_EQ(decide(own), (Decision{false, Action::singleReturnEcho(state.selfPid, false)}));
    EXPECT_FALSE(state.returnEchoUntil);
    EXPECT_TRUE(decide(own).swallow);
}

TEST_F(SingleLineTest, EscapeByState) {
    state.imeComposes = true;
    decide(key(A));
    EXPECT_EQ(decide(key(ESCAPE)), passes()) << "the input method takes it";

    state.undoUntil = 1.0;
    EXPECT_EQ(decide(key(ESCAPE)), swallows(Case::singleUndo));
    EXPECT_TRUE(state.singlePending);
    resolve();
    state.undoUntil.reset();

    state.missPid = kTarget;
    state.typedSinceReplace = true;
    EXPECT_EQ(decide(key(ESCAPE)), swallows(Case::hide));
    EXPECT_EQ(state.missPid, 0);
    EXPECT_FALSE(state.typedSinceReplace);
    EXPECT_EQ(decide(key(ESCAPE)), passes()) << "nothing left to hide";
}

TEST_F(SingleLineTest, ReturnWithNothingToReplacePasses) {
    EXPECT_EQ(decide(key(RETURN)), passes(Case::singleReturnPassed));
    EXPECT_EQ(decide(key(LEFT)), passes(Case::follow));
    EXPECT_EQ(decide(key(F5)), passes());
    EXPECT_EQ(decide(key(RETURN), kOther), passes());
}

TEST_F(SingleLineTest, TypingShowsOrEdits) {
    EXPECT_EQ(decide(key(A)), passes(Case::singleTyped));
    EXPECT_EQ(decide(key(A, Flags::function)), passes(Case::singleEdited));
    EXPECT_EQ(decide(key(A, Flags::option)), passes(Case::singleEdited));
    EXPECT_EQ(decide(key(ONE)), passes(Case::singleEdited));
    state.barShown = true;
    EXPECT_EQ(decide(key(ONE)), passes(Case::singleTyped));
    EXPECT_TRUE(state.typedSinceReplace);
}

TEST_F(SingleLineTest, ReplayedKeysCountForTheTarget) {
    state.frontPid = kOther;
    EXPECT_EQ(decide(key(A), kOther, true), passes(Case::singleTyped));
    EXPECT_EQ(decide(key(A), kOther, false), passes());
}

// The input bar's hot key seen by the tap holds the keys typed after it,
// routing on or off, until the main thread has handled it; shortcuts and
// the program's own replays go on, and a hold nobody ends lapses.
TEST_F(KeyDecideTest, KeysAfterTheBarsHotKeyWaitForTheBar) {
    const KeyCombo barHotKey{SPACE, KeyModifiers::control | KeyModifiers::option, QStringLiteral(" ")};
    state.barHotKey = barHotKey;
    for (const bool active : {false, true}) {
        SCOPED_TRACE(active ? "routing on" : "routing off");
        state.active = active;
        state.barShown = false;
        state.afterHotKey.clear();
        state.hotKeySince.reset();
        EXPECT_EQ(decide(key(SPACE, Flags::control | Flags::option)), passes());
        ASSERT_TRUE(state.hotKeySince.has_value());
        EXPECT_EQ(decide(key(A, 0, QStringLiteral("a"))), swallows());
        EXPECT_EQ(decide(key(ONE, Flags::shift, QStringLiteral("!"))), swallows());
        EXPECT_EQ(decide(key(C, Flags::control)).swallow, false) << "a shortcut is no typing";
        ASSERT_EQ(state.afterHotKey.size(), 2u);
        EXPECT_EQ(state.afterHotKey[1].characters.toString(), QStringLiteral("!"));
        decide(key(A, 0, QStringLiteral("a")), kTarget, true);
        EXPECT_EQ(state.afterHotKey.size(), 2u) << "a replay of the program's own is not held";
        state.switching = false;
        state.queue.clear();
        time().advance(KeyRouting::kHotKeyHold + 0.01);
        EXPECT_EQ(decide(key(A, 0, QStringLiteral("a"))).action.kind == Case::none, !active) << "the hold lapsed";
        EXPECT_EQ(state.afterHotKey.size(), 2u);
        state.switching = false;
        state.queue.clear();
    }
}
