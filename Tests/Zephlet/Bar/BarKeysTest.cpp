// The key state the tap decides on, kept equal to the coordinator's view,
// and the keys typed inside the bar that belong to the application.
#include "BarFixture.h"

namespace {

using Platform::KeyCode::down;
using Platform::KeyCode::left;
using Platform::KeyCode::up;

TEST_F(BarTest, TheKeyStateFollowsTheCoordinatorsView) {
    struct Case {
        const char* name;
        std::function<void(BarCoordinator&)> setUp;
        bool active, barShown, barKey, escapeToApp, busy, terminal;
        qint32 targetPid;
    };
    bool toneMenu = false;
    bool boxShown = false;
    const Case cases[] = {
        {"off", [](BarCoordinator&) {}, false, false, false, false, false, false, 0},
        {"armed", [](BarCoordinator& b) { b.toggle(); }, true, false, false, false, false, false, kChat},
        {"shown and key",
         [this](BarCoordinator& b) {
             b.toggle();
             typeLetter('h');
             time().advance(0.05);
         },
         true, true, true, false, false, false, kChat},
        {"busy",
         [](BarCoordinator& b) {
             b.toggle();
             b.setBusy(true);
         },
         true, false, false, false, true, false, kChat},
        {"password field",
         [this](BarCoordinator& b) {
             focus(passwordField);
             b.toggle();
         },
         false, false, false, false, false, false, 0},
        {"tone menu open",
         [&toneMenu](BarCoordinator& b) {
             b.toggle();
             toneMenu = true;
         },
         false, false, false, false, false, false, kChat},
        {"paste box shown, not key",
         [&boxShown](BarCoordinator& b) {
             b.toggle();
             boxShown = true;
         },
         true, true, false, true, false, false, kChat},
        {"terminal",
         [this](BarCoordinator& b) {
             sim().desktop().launch({kChat, QStringLiteral("org.gnome.Terminal"), QStringLiteral("Terminal")});
             b.toggle();
         },
         true, false, false, false, false, true, kChat},
        {"resident off again",
         [](BarCoordinator& b) {
             b.toggle();
             b.hide();
         },
         false, false, false, false, false, false, kChat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        toneMenu = false;
        boxShown = false;
        bar.reset();
        BarCoordinator::Hooks hooks;
        hooks.toneMenuOpen = [&toneMenu] { return toneMenu; };
        hooks.pasteBoxMeasured = [&boxShown] { return boxShown; };
        hooks.pasteBoxShown = [&boxShown] { return boxShown; };
        BarCoordinator& b = make(hooks);
        sim().desktop().launch({kChat, QStringLiteral("com.example.chat"), QStringLiteral("Chat")});
        c.setUp(b);
        b.syncKeyState();
        const KeyTapState s = keyState();
        EXPECT_EQ(s.active, c.active);
        EXPECT_EQ(s.barShown, c.barShown);
        EXPECT_EQ(s.barKey, c.barKey);
        EXPECT_EQ(s.escapeToApp, c.escapeToApp);
        EXPECT_EQ(s.busy, c.busy);
        EXPECT_EQ(s.terminal, c.terminal);
        EXPECT_EQ(s.targetPid, c.targetPid);
        EXPECT_EQ(s.frontPid, kChat);
        focus(field);
    }
}

TEST_F(BarTest, TheKeyStateHoldsTheHotKeysInForceAndWhatThePasteboardOffers) {
    BarCoordinator::Hooks hooks;
    const KeyCombo tone{14, 0x100, QStringLiteral("E")};
    hooks.toneHotKey = [&] { return std::optional<KeyCombo>(tone); };
    BarCoordinator& b = make(hooks);
    prefs->setWatchEnabled(false);
    prefs->setVoiceEnabled(false);
    b.syncKeyState();
    EXPECT_EQ(keyState().hotKeys, (QList<KeyCombo>{prefs->inputBarHotKey(), prefs->screenHotKey(), tone}));
    prefs->setWatchEnabled(true);
    b.syncKeyState();
    EXPECT_EQ(keyState().hotKeys,
              (QList<KeyCombo>{prefs->inputBarHotKey(), prefs->screenHotKey(), prefs->watchHotKey(), tone}));

    Platform::Pasteboard& board = Platform::pasteboards().general();
    board.setImage(QImage(2, 2, QImage::Format_RGB32));
    b.syncKeyState();
    time().runPending(); // read without waiting on the clipboard's owner
    EXPECT_FALSE(keyState().pasteboardHasText);
    board.setString(QStringLiteral("hello"));
    b.syncKeyState();
    time().runPending();
    EXPECT_TRUE(keyState().pasteboardHasText);
}

TEST_F(BarTest, AReturnThatPassesToTheApplicationIsReported) {
    QList<qint32> passed;
    BarCoordinator::Hooks hooks;
    hooks.returnPassedToApp = [&](qint32 pid) { passed.append(pid); };
    BarCoordinator& b = make(hooks);
    b.toggle();
    auto ret = Platform::Sim::SimKeyboard::keyDown(Platform::KeyCode::returnKey);
    ret.targetPid = kChat;
    // The bar is hidden: the Return belongs to the application, no action.
    EXPECT_TRUE(sim().keyboard().type(ret));
    time().runPending();
    EXPECT_EQ(passed, QList<qint32>{kChat});
}

TEST_F(BarTest, KeysInsideTheBarThatBelongToTheApplicationAreHandedOn) {
    struct Case {
        const char* name;
        std::uint16_t keyCode;
        bool hasText;
        std::optional<BarPanel::CaretLines> lines;
        bool composing;
        bool handed;
    };
    const Case cases[] = {
        {"down on the last line", down, true, BarPanel::CaretLines{false, true}, false, true},
        {"down on an earlier line", down, true, BarPanel::CaretLines{true, false}, false, false},
        {"up on the first line", up, true, BarPanel::CaretLines{true, false}, false, true},
        {"left with text", left, true, std::nullopt, false, false},
        {"left in an empty bar", left, false, std::nullopt, false, true},
        {"home in an empty bar", 115, false, std::nullopt, false, true},
        {"page down with text", 121, true, std::nullopt, false, true},
        {"page up with text", 116, true, std::nullopt, false, true},
        {"down while composing", down, false, std::nullopt, true, false},
        {"a letter", 0, false, std::nullopt, false, false},
    };
    BarCoordinator& b = make();
    b.toggle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        typeLetter('h');
        time().advance(0.05);
        ASSERT_TRUE(panel->isKey());
        model->setSource(c.hasText ? QStringLiteral("hello") : QString());
        panel->lines = c.lines;
        panel->composing = c.composing;
        sim().keyboard().clearRecords();
        EXPECT_EQ(b.routeBarKey(Platform::Sim::SimKeyboard::keyDown(c.keyCode)), c.handed);
        const auto posted = sim().keyboard().posted();
        if (c.handed) {
            ASSERT_EQ(posted.size(), 2u);
            EXPECT_EQ(posted.front().keyCode, c.keyCode);
            EXPECT_FALSE(panel->isKey()); // the keyboard went back first
        } else {
            EXPECT_TRUE(posted.empty());
        }
        panel->composing = false;
        model->setSource(QString());
        b.collapse("escape");
        time().runPending();
    }
}

} // namespace

namespace {

Platform::KeyEvent pressOf(const KeyCombo& combo) {
    namespace Flags = Platform::KeyFlags;
    std::uint64_t flags = 0;
    if (combo.modifiers & KeyModifiers::control) flags |= Flags::control;
    if (combo.modifiers & KeyModifiers::option) flags |= Flags::option;
    if (combo.modifiers & KeyModifiers::shift) flags |= Flags::shift;
    if (combo.modifiers & KeyModifiers::command) flags |= Flags::command;
    return Platform::Sim::SimKeyboard::keyDown(std::uint16_t(combo.keyCode), flags);
}

} // namespace

// Keys typed right after the input bar's hot key, before the program has
// handled it (the bar not yet armed), reach no application meanwhile: they
// go into the bar where it arms, else to the application, in order.
TEST_F(BarTest, KeysTypedRightAfterTheHotKeyNeverLeakIntoTheApplication) {
    const struct {
        const char* name;
        bool password;
        QString intoBar;
        QString toApp;
    } cases[] = {{"the bar arms", false, QStringLiteral("asd"), QString()},
                 {"a password field: no bar", true, QString(), QStringLiteral("asd")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype postedBefore = postedLetters().size();
        BarCoordinator& b = make();
        // Resident on with the focus on a button: nothing armed, the tap on.
        focus(sim().accessibility().addElement(window, QStringLiteral("AXButton"), QRectF(120, 620, 80, 30)));
        b.toggle();
        ASSERT_FALSE(b.armed());
        sim().keyboard().type(pressOf(prefs->inputBarHotKey()));
        for (const char letter : {'a', 's', 'd'})
            EXPECT_FALSE(typeLetter(letter)) << letter << " reached the application";
        // The program handles the hot key: the focus is in a field by now.
        focus(c.password ? passwordField : field);
        (void)b.evaluate(Resident::Trigger::toggle);
        b.endHotKeyHold();
        time().advance(0.5);
        EXPECT_EQ(panel->text, c.intoBar);
        EXPECT_EQ(postedLetters().mid(postedBefore), c.toApp);
        bar.reset();
    }
}

// A hold nobody ends (the tap saw the hot key after the program handled
// it) hands its keys to the application by itself.
TEST_F(BarTest, KeysHeldAfterAHotKeyNobodyHandledGoToTheApplication) {
    BarCoordinator& b = make();
    focus(sim().accessibility().addElement(window, QStringLiteral("AXButton"), QRectF(120, 620, 80, 30)));
    b.toggle();
    sim().keyboard().type(pressOf(prefs->inputBarHotKey()));
    EXPECT_FALSE(typeLetter('a'));
    EXPECT_FALSE(typeLetter('s'));
    time().advance(KeyRouting::kHotKeyHold + 0.05);
    b.syncKeyState();
    EXPECT_EQ(postedLetters(), QStringLiteral("as"));
    EXPECT_TRUE(typeLetter('d')) << "the hold lapsed";
}
