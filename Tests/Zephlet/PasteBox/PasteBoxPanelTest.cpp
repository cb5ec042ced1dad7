#include "Zephlet/PasteBox/PasteBoxPanel.h"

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
