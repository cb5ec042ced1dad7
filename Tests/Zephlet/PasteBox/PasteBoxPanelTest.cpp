#include "Zephlet/PasteBox/PasteBoxPanel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "Support/SimTest.h"

using namespace PasteBox;

namespace {

Profile look() {
    Profile p = *profile(QStringLiteral("com.tencent.xinWeChat"), false);
    p.lineHeight = 20;
    p.firstBaseline = 14;
    p.cjkBaselineDrop = 1;
    return p;
}

Box box(std::optional<QPointF> end = std::nullopt) {
    Box b;
    b.textArea = QRectF(100, 100, 300, 60);
    b.background = RGB{250, 250, 250};
    b.empty = !end;
    b.lastLineEnd = end;
    return b;
}

class PasteBoxPanelTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        panel = std::make_unique<PasteBoxPanel>();
    }
    void TearDown() override {
        panel.reset();
        SimTest::TearDown();
    }
    void press(int key, bool repeat = false, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier, text, repeat);
        panel->textView().routeKey(&event);
    }
    std::unique_ptr<PasteBoxPanel> panel;
};

TEST_F(PasteBoxPanelTest, PresentingTheSameBoxAgainKeepsTheLookAndVoidsAFade) {
    panel->present(box(), look());
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->looksBuilt(), 1);
    // The window reaches 4 points left of the text area; Qt's y grows down
    // from the main screen's top (900 points high here).
    EXPECT_EQ(panel->geometry(), QRect(96, 900 - 160, 304, 60));
    panel->setText(QStringLiteral("hola"));
    bool faded = false;
    panel->fadeOut([&] { faded = true; });
    panel->present(box(), look());
    time().advance(0.5);
    EXPECT_FALSE(faded);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->looksBuilt(), 1);
    EXPECT_EQ(panel->settledText(), QStringLiteral("hola"));
    // A fade left alone hides the box and then calls back.
    panel->fadeOut([&] { faded = true; });
    time().advance(0.1);
    EXPECT_TRUE(faded);
    EXPECT_FALSE(panel->isVisible());
    panel->present(box(), look()); // shown again: the look is built again
    EXPECT_EQ(panel->looksBuilt(), 2);
    panel->present(box(QPointF(150, 150)), look()); // now over a draft
    EXPECT_EQ(panel->looksBuilt(), 3);
}

// Where a compositing manager draws the window the box fades over 0.1 s,
// step by step; without one opacity shows nothing and the box stays whole
// until it goes. Either way it goes at 0.1 s and then calls back.
TEST_F(PasteBoxPanelTest, TheFadeOutFadesWhereACompositorRuns) {
    const struct {
        bool compositing;
        double at;
        double opacity;
    } cases[] = {
        {true, 0.0, 1.0}, {true, 0.02, 5.0 / 6}, {true, 0.06, 0.5}, {true, 0.09, 1.0 / 6},
        {false, 0.0, 1.0}, {false, 0.05, 1.0}, {false, 0.09, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "compositing " << c.compositing << " at " << c.at);
        sim().windowOrder().setCompositing(c.compositing);
        panel->present(box(), look());
        bool faded = false;
        panel->fadeOut([&] { faded = true; });
        time().advance(c.at);
        EXPECT_NEAR(panel->windowOpacity(), c.opacity, 0.01);
        EXPECT_TRUE(panel->isVisible());
        EXPECT_FALSE(faded);
        time().advance(0.1 - c.at);
        EXPECT_TRUE(faded);
        EXPECT_FALSE(panel->isVisible());
        EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1); // whole again for its next showing
    }
    // A showing in the middle of a fade stops it whole.
    sim().windowOrder().setCompositing(true);
    panel->present(box(), look());
    panel->fadeOut([] {});
    time().advance(0.05);
    panel->present(box(), look());
    time().advance(0.1);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1);
}

// The rows of a picture whose pixels stand out from the background, from
// column `left` on: first and last, or (-1, -1) without ink.
std::pair<int, int> inkRows(const QImage& image, int left, QColor background) {
    int top = -1, bottom = -1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = left; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - background.red()) + std::abs(c.green() - background.green()) +
                    std::abs(c.blue() - background.blue()) > 90) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
        }
    return {top, bottom};
}

// The text as the box draws it, read back from its pixels: at the chat's
// size (14 of the program's points, not 14 typographic points), each line
// inside its 20-point line box, nothing cut at the top, and the baseline
// 15.5 points below the text area's top, where the chat draws its own.
TEST_F(PasteBoxPanelTest, TheTextIsDrawnAtTheChatsSizeInsideItsLine) {
    const Profile chat = *profile(QStringLiteral("com.tencent.xinWeChat"), true);
    Box area = box();
    area.background = chat.background;
    const struct {
        const char* text;
        int lowest, highest; // the last ink row: the baseline's or a descender's
    } cases[] = {
        {"buenos días", 14, 15}, // no descender: the ink ends on the baseline
        {"Ärger", 17, 19},       // umlaut over a capital, descender under the g
        {"dfhklbí", 14, 15},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        panel->present(area, chat);
        panel->setText(QString::fromUtf8(c.text));
        const QImage picture = panel->grab().toImage();
        ASSERT_EQ(picture.height(), 60);
        const auto [top, bottom] = inkRows(picture, int(PasteBoxPanel::kLeftReach), QColor(30, 30, 31));
        ASSERT_GE(top, 0) << "no text drawn";
        EXPECT_GE(top, 1) << "the line's top cuts the letters";
        EXPECT_GE(bottom, c.lowest);
        EXPECT_LE(bottom, c.highest);
        // Ascenders and accents of a 14-pixel font stand about 10 to 12
        // pixels over the baseline (a 19-pixel one 14 or more).
        EXPECT_LE(15 - top, 12);
        EXPECT_GE(15 - top, 8);
    }
}

TEST_F(PasteBoxPanelTest, TypingStartsAfterADraft) {
    panel->present(box(), look());
    EXPECT_TRUE(panel->opaque());
    EXPECT_EQ(panel->draftStart(), std::nullopt);
    // A draft ending mid-way on the third line: two lines above it.
    panel->present(box(QPointF(180, 105)), look());
    EXPECT_FALSE(panel->opaque());
    ASSERT_TRUE(panel->draftStart());
    EXPECT_EQ(*panel->draftStart(), (DraftStart{2, 80}));
    panel->setText(QStringLiteral("abc\ndef"));
    const QTextBlock first = panel->textView().document()->begin();
    EXPECT_DOUBLE_EQ(first.blockFormat().topMargin(), 40);
    EXPECT_DOUBLE_EQ(first.blockFormat().textIndent(), 80);
    EXPECT_DOUBLE_EQ(first.next().blockFormat().topMargin(), 0);
    EXPECT_DOUBLE_EQ(first.next().blockFormat().textIndent(), 0);
    EXPECT_DOUBLE_EQ(first.blockFormat().lineHeight(), 20);
}

TEST_F(PasteBoxPanelTest, HeldReturnAndEscapeRepeatNothing) {
    panel->present(box(), look());
    int returns = 0, escapes = 0;
    panel->textView().onReturn = [&](const QKeyEvent&) { return ++returns > 0; };
    panel->textView().onEscape = [&] { return ++escapes > 0; };
    press(Qt::Key_Return);
    press(Qt::Key_Return, true);
    press(Qt::Key_Enter, true);
    press(Qt::Key_Escape);
    press(Qt::Key_Escape, true);
    EXPECT_EQ(returns, 1);
    EXPECT_EQ(escapes, 1);
    EXPECT_TRUE(panel->settledText().isEmpty()); // no new line either
    press(Qt::Key_A, false, QStringLiteral("a"));
    EXPECT_EQ(panel->settledText(), QStringLiteral("a"));
}

TEST_F(PasteBoxPanelTest, AChangeWhileCoveredIsReportedOnce) {
    panel->present(box(), look());
    int changes = 0;
    panel->onTextChange = [&] { ++changes; };
    panel->cover(true);
    press(Qt::Key_A, false, QStringLiteral("a"));
    press(Qt::Key_B, false, QStringLiteral("b"));
    EXPECT_EQ(changes, 0);
    panel->cover(false);
    EXPECT_EQ(changes, 1);
    panel->cover(true);
    panel->cover(false); // nothing changed meanwhile
    EXPECT_EQ(changes, 1);
    press(Qt::Key_C, false, QStringLiteral("c"));
    EXPECT_EQ(changes, 2);
}

TEST_F(PasteBoxPanelTest, HandOffKeysGoToTheSession) {
    panel->present(box(), look());
    std::optional<Handoff> heard;
    panel->textView().onHandoffKey = [&](const QKeyEvent&, Handoff why) {
        heard = why;
        return true;
    };
    press(Qt::Key_2, false, QStringLiteral("@")); // Shift+2 on a US layout
    EXPECT_EQ(heard, Handoff::mention);
    EXPECT_TRUE(panel->settledText().isEmpty());
}

// Ctrl is the editing key of the box: Ctrl+V/C/X/Z/A do their jobs there
// and only the other shortcuts belong to the chat.
TEST_F(PasteBoxPanelTest, CtrlEditsInTheBoxAndOtherShortcutsHandOff) {
    panel->present(box(), look());
    std::vector<Handoff> heard;
    panel->textView().onHandoffKey = [&](const QKeyEvent&, Handoff why) {
        heard.push_back(why);
        return true;
    };
    auto chord = [&](int key, Qt::KeyboardModifiers modifiers, const QString& text = {}) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, text);
        panel->textView().routeKey(&event);
    };
    auto clipboardHolds = [&](const QByteArray& text) {
        sim().pasteboard().clipboard().setContents({{Platform::kPlainTextType, text}});
        QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
    };
    for (const char* letter : {"h", "o", "l", "a"}) chord(Qt::Key_A + (letter[0] - 'a'), Qt::NoModifier, letter);
    ASSERT_EQ(panel->settledText(), QStringLiteral("hola"));

    clipboardHolds("old");
    chord(Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
    chord(Qt::Key_C, Qt::ControlModifier, QStringLiteral("\x03"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("hola"));
    chord(Qt::Key_X, Qt::ControlModifier, QStringLiteral("\x18"));
    EXPECT_EQ(panel->settledText(), QString());
    chord(Qt::Key_Z, Qt::ControlModifier, QStringLiteral("\x1a"));
    EXPECT_EQ(panel->settledText(), QStringLiteral("hola"));
    clipboardHolds(" amigo");
    chord(Qt::Key_End, Qt::ControlModifier);
    chord(Qt::Key_V, Qt::ControlModifier, QStringLiteral("\x16"));
    EXPECT_EQ(panel->settledText(), QStringLiteral("hola amigo"));
    EXPECT_TRUE(heard.empty()) << int(heard.front());

    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool textOnClipboard;
        std::optional<Handoff> want;
    } cases[] = {
        {"Ctrl+V with an image only", Qt::Key_V, Qt::ControlModifier, false, Handoff::pasteMedia},
        {"Ctrl+Alt+V", Qt::Key_V, Qt::ControlModifier | Qt::AltModifier, true, Handoff::otherShortcut},
        {"Ctrl+F", Qt::Key_F, Qt::ControlModifier, true, Handoff::otherShortcut},
        {"Ctrl+Shift+Z", Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, true, std::nullopt},
        {"Ctrl+Super+A", Qt::Key_A, Qt::ControlModifier | Qt::MetaModifier, true, Handoff::otherShortcut},
        {"Super+A", Qt::Key_A, Qt::MetaModifier, true, std::nullopt},
        {"Super+Q", Qt::Key_Q, Qt::MetaModifier, true, Handoff::otherShortcut},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        heard.clear();
        if (c.textOnClipboard)
            clipboardHolds("x");
        else
            sim().pasteboard().clipboard().setContents({{QStringLiteral("image/png"), QByteArray("\x89PNG")}});
        chord(c.key, c.modifiers);
        EXPECT_EQ(heard.empty() ? std::nullopt : std::optional(heard.front()), c.want);
    }
}

TEST_F(PasteBoxPanelTest, CaretRectInProgramCoordinates) {
    EXPECT_EQ(panel->caretRect(), std::nullopt); // hidden
    panel->present(box(), look());
    panel->setText(QStringLiteral("ab"));
    const auto caret = panel->caretRect();
    ASSERT_TRUE(caret);
    EXPECT_DOUBLE_EQ(caret->width(), 1);
    // Inside the text area, right of its left edge.
    EXPECT_GT(caret->x(), 100);
    EXPECT_LT(caret->x(), 160);
    EXPECT_GE(caret->bottom(), 100);
    EXPECT_LE(caret->top(), 160);
    panel->hide();
    EXPECT_EQ(panel->caretRect(), std::nullopt);
}

// A box that holds the keyboard while its chat window moves keeps it, out
// of sight (a point, see-through): a focused window that goes leaves the
// keyboard nowhere, and keys typed then are lost; kept, they go into the
// box, which the next present brings back whole. Without the keyboard it
// simply goes.
TEST_F(PasteBoxPanelTest, ABoxSteppingAsideKeepsTheKeyboard) {
    panel->present(box(), look());
    panel->takeKeyboard();
    QCoreApplication::processEvents();
    if (!panel->hasKeyboard()) GTEST_SKIP() << "this Qt platform does not activate windows";
    panel->setText(QStringLiteral("good "));
    panel->stepAside();
    EXPECT_TRUE(panel->aside());
    EXPECT_FALSE(panel->shown());
    EXPECT_FALSE(panel->hasKeyboard()); // not for the routing: it is not shown
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isActiveWindow());
    EXPECT_EQ(panel->size(), QSize(1, 1));
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 0);
    time().advance(5); // as long as the move lasts
    EXPECT_TRUE(panel->isVisible());
    press(Qt::Key_H, false, QStringLiteral("h"));
    panel->present(box(), look());
    EXPECT_TRUE(panel->shown());
    EXPECT_EQ(panel->geometry(), QRect(96, 900 - 160, 304, 60));
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1);
    EXPECT_EQ(panel->settledText(), QStringLiteral("good h"));
    // Without the keyboard there is nothing to keep: it goes at once.
    QWidget other;
    other.show();
    other.activateWindow();
    QCoreApplication::processEvents();
    ASSERT_FALSE(panel->hasKeyboard());
    panel->stepAside();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(panel->aside());
}

// A box that has to go while it holds the keyboard (its window moved and
// could not be measured again) first asks the chat window to take the
// keyboard and stops being shown, but goes only once the keyboard has left
// it, or after 1.5 s where the window system never moves it; a present
// brings it back.
TEST_F(PasteBoxPanelTest, ABoxGoesAwayOnlyOnceTheKeyboardLeftIt) {
    panel->present(box(), look());
    panel->takeKeyboard();
    QCoreApplication::processEvents();
    if (!panel->hasKeyboard()) GTEST_SKIP() << "this Qt platform does not activate windows";
    const struct {
        const char* name;
        double leavesAt; // seconds; < 0: never
        double goneAt;
    } cases[] = {{"the keyboard leaves", 0.2, 0.2}, {"it never leaves", -1, 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sim().desktop().setKeyboardIsOwn(true);
        panel = std::make_unique<PasteBoxPanel>();
        panel->present(box(), look());
        panel->takeKeyboard();
        QCoreApplication::processEvents();
        ASSERT_TRUE(panel->hasKeyboard());
        int asked = 0;
        panel->goAway([&] { ++asked; });
        EXPECT_EQ(asked, 1);
        EXPECT_FALSE(panel->shown());
        EXPECT_TRUE(panel->isVisible()); // still holding the keyboard: not gone
        EXPECT_DOUBLE_EQ(panel->windowOpacity(), 0);
        if (c.leavesAt >= 0) {
            time().advance(c.leavesAt - 0.05);
            EXPECT_TRUE(panel->isVisible());
            sim().desktop().setKeyboardIsOwn(false);
            time().advance(0.05);
        } else {
            time().advance(c.goneAt - 0.05);
            EXPECT_TRUE(panel->isVisible());
            time().advance(0.07); // the look after the limit, 10 ms apart
        }
        EXPECT_FALSE(panel->isVisible());
        EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1);
    }
    // A present while it waits brings it back whole.
    sim().desktop().setKeyboardIsOwn(true);
    panel = std::make_unique<PasteBoxPanel>();
    panel->present(box(), look());
    panel->takeKeyboard();
    QCoreApplication::processEvents();
    panel->goAway({});
    time().advance(0.1);
    panel->present(box(QPointF(150, 150)), look());
    time().advance(2);
    EXPECT_TRUE(panel->shown());
    EXPECT_DOUBLE_EQ(panel->windowOpacity(), 1);
    sim().desktop().setKeyboardIsOwn(std::nullopt);
    panel->hide();
}

// A key an input method takes reaches the box only as the method's event
// (so it is on X11): it is the key period's first key all the same, and
// the report says it composes. An empty event (a reset) is no key.
TEST_F(PasteBoxPanelTest, AKeyTheInputMethodTookIsTheFirstKey) {
    panel->present(box(), look());
    panel->takeKeyboard();
    QCoreApplication::processEvents();
    if (!panel->hasKeyboard()) GTEST_SKIP() << "this Qt platform does not activate windows";
    QList<bool> reports;
    panel->onFirstKey = [&](int, int, bool composing) { reports << composing; };
    QInputMethodEvent reset;
    QCoreApplication::sendEvent(&panel->textView(), &reset);
    time().advance(0.01);
    EXPECT_TRUE(reports.isEmpty());
    QInputMethodEvent composing(QStringLiteral("n"), {});
    QCoreApplication::sendEvent(&panel->textView(), &composing);
    QInputMethodEvent more(QStringLiteral("ni"), {});
    QCoreApplication::sendEvent(&panel->textView(), &more);
    time().advance(0.01);
    EXPECT_EQ(reports, QList<bool>{true});
    EXPECT_TRUE(panel->settledText().isEmpty()); // the composition is no text yet
    panel->hide();
}

// A box asked to take the keyboard counts as on its way to it until it is
// key, for 1.5 s at most: a notice meanwhile that it lost the keyboard is
// the late word of an earlier hand-over (the session keeps the box), one
// after it the user's leaving.
TEST_F(PasteBoxPanelTest, ALostKeyboardNoticeDuringATakeIsLate) {
    panel->present(box(), look());
    panel->takeKeyboard();
    QCoreApplication::processEvents();
    if (!panel->hasKeyboard()) GTEST_SKIP() << "this Qt platform does not activate windows";
    EXPECT_FALSE(panel->takingKeyboard()); // key: the take arrived
    QWidget other;
    other.show();
    QList<bool> taking;
    panel->onKeyChange = [&] { taking << panel->takingKeyboard(); };
    // Another window of the program took the keyboard; the box asks for it
    // back before it heard so.
    other.activateWindow();
    sim().desktop().setKeyboardIsOwn(false);
    panel->takeKeyboard();
    QCoreApplication::processEvents();
    sim().desktop().setKeyboardIsOwn(std::nullopt);
    ASSERT_FALSE(taking.isEmpty());
    EXPECT_TRUE(taking.first());
    // Later, a take that never arrived is over.
    time().advance(1.6);
    sim().desktop().setKeyboardIsOwn(false);
    EXPECT_FALSE(panel->takingKeyboard());
    sim().desktop().setKeyboardIsOwn(std::nullopt);
    panel->hide();
}

TEST_F(PasteBoxPanelTest, TheKeyboardAndTheWarmUp) {
    panel->present(box(), look());
    panel->takeKeyboard();
    QCoreApplication::processEvents();
    if (!panel->hasKeyboard()) GTEST_SKIP() << "this Qt platform does not activate windows";
    // A keyboard layout: nothing to warm up, the first letter goes in.
    panel->startWarmup();
    press(Qt::Key_A, false, QStringLiteral("a"));
    EXPECT_EQ(panel->settledText(), QStringLiteral("a"));
    // An input method that is slow to wake: the letter is held and probed.
    panel->setText({});
    sim().desktop().selectInputSource(QStringLiteral("pinyin"));
    QStringList outcomes;
    panel->onWarmup = [&](const QString& result, int tries, int) { outcomes << result + QString::number(tries); };
    panel->startWarmup();
    ASSERT_TRUE(panel->warmingUp());
    press(Qt::Key_A, false, QStringLiteral("a"));
    EXPECT_TRUE(panel->settledText().isEmpty());
    time().advance(1);
    // No input method composes here: the probe comes out plain until the
    // moment ends, then stays.
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_TRUE(outcomes[0].startsWith(QStringLiteral("english"))) << outcomes[0].toStdString();
    EXPECT_GE(outcomes[0].mid(7).toInt(), 2);
    EXPECT_EQ(panel->settledText(), QStringLiteral("a"));
    EXPECT_FALSE(panel->warmingUp());
    panel->hide();
}

} // namespace
