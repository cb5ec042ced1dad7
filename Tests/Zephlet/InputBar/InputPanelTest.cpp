/*
 * Checks an InputPanel built around a small widget with a label and a text field: where a caret
 * puts it, when it accepts the keyboard, what it reports through its callbacks, and how it reads
 * and edits the field. SetUp() builds the content first and then the panel over it. Tests about
 * the window call present() before anything else, while the last two work on the field and never
 * present the panel. Frames are in program coordinates, where y runs up, so a frame's top edge is
 * its y plus its height; geometry() is in Qt's.
 */
#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QVBoxLayout>
#include <QWindow>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/InputBar/InputPanel.h"

namespace {

// The panel as a window: placement converted at its edge, showing without
// the keyboard, ordering out, following its content's size.
class InputPanelTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        layout->setContentsMargins(0, 0, 0, 0);
        label = new QLabel(QStringLiteral("one line"));
        label->setFixedWidth(200);
        layout->addWidget(label);
        field = new QPlainTextEdit;
        field->setFixedHeight(30);
        layout->addWidget(field);
        panel = std::make_unique<InputPanel>(content);
    }
    void TearDown() override {
        // The panel goes before SimTest takes down the surroundings it was built in.
        panel.reset();
        SimTest::TearDown();
    }
    static Filler::Target caretAt(double x, double y) {
        Filler::Target t;
        // A caret without width, 18 points tall, with its lower edge at y.
        t.caretRect = QRectF(x, y, 0, 18);
        return t;
    }

    // The layout makes label and field children of content, so these two pointers are good only as
    // long as content lives.
    QWidget* content = nullptr;
    QLabel* label = nullptr;
    QPlainTextEdit* field = nullptr;
    std::unique_ptr<InputPanel> panel;
    LogRecorder log;
};

TEST_F(InputPanelTest, PresentPlacesInProgramCoordinatesAndShowsWithoutTheKeyboard) {
    QList<std::optional<QRectF>> frames;
    panel->onFrameChange = [&frames](std::optional<QRectF> f) { frames.append(f); };
    const auto placed = panel->present(caretAt(400, 500), false);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->by, QStringLiteral("caret"));
    EXPECT_EQ(log.last(QStringLiteral("placed")), (Log::Fields{{QStringLiteral("by"), QStringLiteral("caret")}}));
    EXPECT_TRUE(panel->isVisibleOnScreen());
    EXPECT_FALSE(panel->isKey());
    const QSizeF size = *panel->fittingSize();
    // The panel starts 8 points left of the caret, 400 - 8 = 392, and its top lies 6 points under
    // the caret's lower edge, 500 - 6 = 494. Its origin is the bottom left corner, hence 494 less
    // the height.
    EXPECT_EQ(panel->frame(), QRectF(QPointF(392, 494 - size.height()), size));
    // Qt's y runs down from the main screen's top (900 points tall here).
    EXPECT_EQ(panel->geometry().top(), qRound(900 - 494.0));
    ASSERT_FALSE(frames.isEmpty());
    EXPECT_EQ(frames.last(), panel->frame());
    // The window refuses the focus until it takes the keyboard.
    EXPECT_TRUE(panel->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    panel->takeKeyboard();
    EXPECT_FALSE(panel->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

TEST_F(InputPanelTest, OrderOutCountsAndReportsNoFrame) {
    ASSERT_TRUE(panel->present(caretAt(400, 500), false));
    // Starts as a rectangle, and hover starts as true, so the values expected below can only come
    // from the callbacks.
    std::optional<QRectF> last = QRectF();
    int keyChanges = 0;
    bool hover = true;
    // The callbacks are set after present(), so they see nothing but the ordering out.
    panel->onFrameChange = [&last](std::optional<QRectF> f) { last = f; };
    panel->onKeyChange = [&keyChanges] { ++keyChanges; };
    panel->onHover = [&hover](bool h) { hover = h; };
    panel->orderOut();
    EXPECT_EQ(panel->orderOutCount(), 1);
    EXPECT_FALSE(panel->isVisibleOnScreen());
    EXPECT_EQ(last, std::nullopt);
    // Reported although the panel was shown without the keyboard.
    EXPECT_EQ(keyChanges, 1);
    EXPECT_FALSE(hover);
    EXPECT_TRUE(panel->windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus));
}

TEST_F(InputPanelTest, GrowingContentKeepsTheTopEdge) {
    ASSERT_TRUE(panel->present(caretAt(400, 500), false));
    const double top = panel->frame().y() + panel->frame().height();
    const double height = panel->frame().height();
    label->setText(QStringLiteral("one line\ntwo lines\nthree lines"));
    // The label's new size travels to the window through posted events, and handling these can
    // post more, so the queue is run twice.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_GT(panel->frame().height(), height);
    EXPECT_NEAR(panel->frame().y() + panel->frame().height(), top, 0.5);
}

TEST_F(InputPanelTest, CaretLinesOfTheBarsOwnText) {
    field->resize(200, 120);
    // An empty field has one line, which is both the first and the last; the two flags stand in
    // that order.
    EXPECT_EQ(InputPanel::caretLines(*field), (CaretRules::Lines{true, true}));
    field->setPlainText(QStringLiteral("first\nsecond\nthird"));
    QTextCursor cursor = field->textCursor();
    cursor.setPosition(2);
    field->setTextCursor(cursor);
    EXPECT_EQ(InputPanel::caretLines(*field), (CaretRules::Lines{true, false}));
    // The lines start at 0, 6 and 13, so 2 is in the first line and 15 in the third. Position 8,
    // used below, is in the second.
    cursor.setPosition(15);
    field->setTextCursor(cursor);
    EXPECT_EQ(InputPanel::caretLines(*field), (CaretRules::Lines{false, true}));
    cursor.setPosition(8);
    cursor.setPosition(1, QTextCursor::KeepAnchor); // from the first line into the second
    field->setTextCursor(cursor);
    // The selection runs from 1 to 8: it touches the first line but does not reach the last.
    EXPECT_EQ(InputPanel::caretLines(*field), (CaretRules::Lines{true, false}));
}

TEST_F(InputPanelTest, UndoOneTypedRemovesOnlyTheOneNewCharacter) {
    field->setFocus();
    ASSERT_EQ(panel->textView(), field);
    field->setPlainText(QStringLiteral("ab"));
    field->moveCursor(QTextCursor::End);
    const auto before = panel->fieldSnapshot();
    ASSERT_EQ(before, (KeyboardSurface::FieldSnapshot{QStringLiteral("ab"), 2}));
    field->insertPlainText(QStringLiteral("cd"));
    // The field went from "ab" with the caret at 2 to "abcd" with it at 4. Only one character more
    // than the snapshot may be taken back.
    EXPECT_FALSE(panel->undoOneTyped(*before)); // two characters: the user's own
    EXPECT_EQ(field->toPlainText(), QStringLiteral("abcd"));
    field->setPlainText(QStringLiteral("ab"));
    field->moveCursor(QTextCursor::End);
    field->insertPlainText(QStringLiteral("x"));
    // Now "abx" with the caret at 3, exactly one character past the snapshot, so the x goes.
    EXPECT_TRUE(panel->undoOneTyped(*before));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("ab"));
    // A moved caret is refused too.
    field->insertPlainText(QStringLiteral("x"));
    field->moveCursor(QTextCursor::Start);
    EXPECT_FALSE(panel->undoOneTyped(*before));
    // An empty field: the empty text at 0.
    field->clear();
    EXPECT_EQ(panel->fieldSnapshot(), (KeyboardSurface::FieldSnapshot{QString(), 0}));
    // Not the key window: nothing is linked.
    EXPECT_EQ(panel->attachInputMethod(), InputMethodLink::none);
    EXPECT_FALSE(panel->isReadyForTyping());
}

} // namespace
