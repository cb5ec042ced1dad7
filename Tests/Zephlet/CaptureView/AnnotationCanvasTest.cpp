/*
 * Drives an AnnotationCanvas with synthetic mouse, key, focus and input-method events, then checks
 * the annotations it keeps, the change count, the rendered pixels and the widget a press would
 * reach. The fixture builds a new parent and canvas for each test and lets tests speak in canvas
 * points with y up, which it turns into Qt's y-down positions. A test picks a tool, drags or
 * types, then reads the results. Typed text lives in an editor until it is committed or dropped,
 * and work put off to a later turn runs at time().runPending().
 */
#include "Zephlet/CaptureView/AnnotationCanvas.h"

#include <QClipboard>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPainter>
#include <QTest>

#include "Support/SimTest.h"
#include "Zephlet/CaptureView/AnnotationRenderer.h"
#include "Zephlet/CaptureView/AnnotationTextView.h"
#include "Zephlet/CaptureView/CaptureGeometry.h"
#include "Zephlet/Screen/ScreenTestSupport.h"

namespace {

using namespace ScreenEvents;
using A = Annotation;

// A canvas of 200 x 100 points over a view beneath it (the selection view's
// place), the capture at scale 2.
class AnnotationCanvasTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        beneath = std::make_unique<QWidget>();
        beneath->resize(400, 300);
        // The parent owns the canvas through Qt's object tree, so the raw pointer dies with it and
        // must not be deleted by hand.
        canvas = new AnnotationCanvas(beneath.get());
        canvas->setGeometry(50, 50, 200, 100);
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        // 400 x 200 pixels at scale 2 cover the canvas's 200 x 100 points exactly. The base is a
        // plain field here, so the rerender() after it is what brings the composite up to date.
        canvas->base = CaptureImage{image, 2, std::nullopt};
        canvas->rerender();
        canvas->onChange = [this] { ++changes; };
        beneath->show();
    }
    void TearDown() override {
        beneath.reset();
        // Objects handed to deleteLater() wait for an event loop. Sending the posted
        // DeferredDelete events destroys them now, while the base fixture is still up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SimTest::TearDown();
    }
    void shiftDrag(QPointF from, QPointF to) {
        press(*canvas, from);
        const QPointF local = qt(*canvas, to);
        // Built by hand to carry the Shift modifier. In Qt a move names no button of its own and
        // lists the left one as held; the release below names the left button and lists none as
        // held.
        QMouseEvent moved(QEvent::MouseMove, local, canvas->mapToGlobal(local), Qt::NoButton, Qt::LeftButton,
                          Qt::ShiftModifier);
        QApplication::sendEvent(canvas, &moved);
        QMouseEvent released(QEvent::MouseButtonRelease, local, canvas->mapToGlobal(local), Qt::LeftButton,
                             Qt::NoButton, Qt::ShiftModifier);
        QApplication::sendEvent(canvas, &released);
    }
    // Needs the text tool chosen and no other editor open, since a click during typing ends that
    // typing and opens nothing.
    AnnotationTextView& typeAt(QPointF p, const QString& text) {
        press(*canvas, p);
        release(*canvas, p);
        AnnotationTextView* editor = canvas->editor();
        EXPECT_TRUE(editor);
        QTest::keyClicks(editor, text);
        return *editor;
    }
    // The widget a press at a point of the canvas (y up) goes to.
    QWidget* receiver(QPointF p) {
        // childAt() wants the parent's own y-down coordinates and gives null where no child takes
        // the point, which here means that the press lands on the parent itself.
        const QPoint at = canvas->mapToParent(qt(*canvas, p).toPoint());
        QWidget* child = beneath->childAt(at);
        return child ? child : beneath.get();
    }

    std::unique_ptr<QWidget> beneath;
    AnnotationCanvas* canvas = nullptr;
    int changes = 0;
};

TEST_F(AnnotationCanvasTest, DragsAreKeptOnlyWhenBigEnough) {
    canvas->setTool(AnnotationTool::rectangle);
    press(*canvas, {40, 40});
    release(*canvas, {40, 40}); // a click without a drag
    // 10 wide but 2.9 high, so dropped. The 3 x 3 drag further down is kept: both sides have to
    // reach 3, and a dropped drag reports no change.
    drag(*canvas, {50, 50}, {60, 52.9});
    EXPECT_TRUE(canvas->annotations().isEmpty());
    EXPECT_EQ(changes, 0);

    drag(*canvas, {20, 20}, {23, 23});
    ASSERT_EQ(canvas->annotations().size(), 1);
    EXPECT_EQ(canvas->annotations()[0],
              (A{A::Rectangle{{20, 20, 3, 3}}, AnnotationColor::red, AnnotationSize::medium}));
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(canvas->dragStart());
    EXPECT_FALSE(canvas->drawing());

    // The composite holds it, at the capture's pixels.
    ASSERT_TRUE(canvas->rendered());
    EXPECT_EQ(canvas->rendered()->size(), QSize(400, 200));
    const QImage shown = canvas->grab().toImage();
    EXPECT_EQ(shown.size(), QSize(200, 100));
    // The grab counts rows from the top, so row 79 covers y 20 to 21 in canvas points. Column 19
    // lies just outside the rectangle's left edge at 20 and is red because the stroke spreads to
    // both sides of that edge.
    EXPECT_EQ(shown.pixelColor(19, 100 - 21).red(), 255);
    EXPECT_LT(shown.pixelColor(19, 100 - 21).green(), 120);
    EXPECT_EQ(shown.pixelColor(100, 50), QColor(Qt::white));

    // Shift near the right edge: a square as large as the room to it.
    canvas->setStyle({AnnotationColor::blue, AnnotationSize::large, AnnotationSize::small, AnnotationSize::small});
    canvas->setTool(AnnotationTool::ellipse);
    // The drag asks for 60 by 70. There are 10 points left to the right edge and 90 to the top,
    // and the smaller room sets the side.
    shiftDrag({190, 10}, {250, 80});
    ASSERT_EQ(canvas->annotations().size(), 2);
    EXPECT_EQ(canvas->annotations()[1],
              (A{A::Ellipse{{190, 10, 10, 10}}, AnnotationColor::blue, AnnotationSize::large}));
}

TEST_F(AnnotationCanvasTest, PenFollowsMovesOfHalfAPointOrMore) {
    canvas->setTool(AnnotationTool::pen);
    press(*canvas, {10, 10});
    move(*canvas, {10.3, 10});
    // About 0.36 from the start, so the release adds no second point either.
    release(*canvas, {10.3, 10.2});
    EXPECT_TRUE(canvas->annotations().isEmpty()); // one point: nothing kept

    press(*canvas, {10, 10});
    move(*canvas, {10.3, 10});
    move(*canvas, {20, 10});
    move(*canvas, {30, 30});
    release(*canvas, {30, 30});
    ASSERT_EQ(canvas->annotations().size(), 1);
    // (10.3, 10) was 0.3 from the point before it and is skipped. The release at (30, 30) repeats
    // the last point and adds no duplicate.
    EXPECT_EQ(std::get<A::Pen>(canvas->annotations()[0].shape).points, (QList<QPointF>{{10, 10}, {20, 10}, {30, 30}}));
}

TEST_F(AnnotationCanvasTest, TextCommitsOnReturnUnlessBlankOrComposing) {
    canvas->setTool(AnnotationTool::text);
    AnnotationTextView& blank = typeAt({40, 50}, QStringLiteral("   "));
    // Read once the text is typed, so that the count covers just the end of the editing: blank
    // text adds no annotation but still reports one change.
    const int before = changes;
    QTest::keyClick(&blank, Qt::Key_Return);
    EXPECT_FALSE(canvas->editing());
    EXPECT_TRUE(canvas->annotations().isEmpty());
    EXPECT_EQ(changes, before + 1);

    AnnotationTextView& editor = typeAt({40, 50}, QStringLiteral("  hi"));
    // While an input method composes, Return is its own; a repeat does nothing.
    QInputMethodEvent composing(QStringLiteral("ni"), {});
    QApplication::sendEvent(&editor, &composing);
    QTest::keyClick(&editor, Qt::Key_Return);
    EXPECT_TRUE(canvas->editing());
    // The commit string replaces the composed text and ends the composition. After that a repeated
    // Enter still leaves the editor open, and the fresh press commits.
    QInputMethodEvent committed;
    committed.setCommitString(QStringLiteral("你"));
    QApplication::sendEvent(&editor, &committed);
    key(editor, Qt::Key_Enter, Qt::KeypadModifier, true);
    EXPECT_TRUE(canvas->editing());
    QTest::keyClick(&editor, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_FALSE(canvas->editing());
    ASSERT_EQ(canvas->annotations().size(), 1);
    const auto& text = std::get<A::Text>(canvas->annotations()[0].shape);
    EXPECT_EQ(text.text, QStringLiteral("  hi你")); // as typed, leading spaces kept
    // The text box runs from the click's x to the canvas's right edge.
    EXPECT_EQ(text.width, 200 - 40);
    const double h = std::ceil(QFontMetricsF(AnnotationRenderer::textFont(AnnotationSize::medium)).lineSpacing());
    EXPECT_EQ(text.topLeft, QPointF(40, 50 + 0.5 * h)); // the click is the middle of the first line
}

TEST_F(AnnotationCanvasTest, EscapeAndCtrlZDropTextAClickElsewhereKeepsIt) {
    canvas->setTool(AnnotationTool::text);
    QTest::keyClick(&typeAt({40, 50}, QStringLiteral("one")), Qt::Key_Escape);
    // Ctrl+Z drops the whole text, not just the last letter typed.
    QTest::keyClick(&typeAt({40, 50}, QStringLiteral("two")), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(canvas->annotations().isEmpty());
    EXPECT_FALSE(canvas->editing());

    typeAt({40, 50}, QStringLiteral("three"));
    press(*canvas, {150, 20}); // only ends the typing
    release(*canvas, {150, 20});
    // The text tool is still chosen, yet this click opened no new editor.
    EXPECT_FALSE(canvas->editing());
    ASSERT_EQ(canvas->annotations().size(), 1);
    EXPECT_EQ(std::get<A::Text>(canvas->annotations()[0].shape).text, QStringLiteral("three"));
    time().runPending(); // the editor's late commit on losing the focus finds nothing to do
    EXPECT_EQ(canvas->annotations().size(), 1);
}

TEST_F(AnnotationCanvasTest, PasteIsPlainTextAndOtherCtrlKeysGoToTheParent) {
    canvas->setTool(AnnotationTool::text);
    AnnotationTextView& editor = typeAt({40, 50}, QStringLiteral("a"));
    auto* mime = new QMimeData;
    // The control character and the right-to-left override are stripped from the paste, and the
    // HTML beside the plain text is ignored, which leaves "bcd" after the typed "a".
    mime->setText(QStringLiteral("b") + QChar(0x01) + QStringLiteral("c") + QChar(0x202E) + QStringLiteral("d"));
    mime->setHtml(QStringLiteral("<b>bold</b>"));
    QGuiApplication::clipboard()->setMimeData(mime);
    QTest::keyClick(&editor, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(editor.toPlainText(), QStringLiteral("abcd"));
    QGuiApplication::clipboard()->clear();

    // Sent by hand because the accepted flag is the result under test. Qt passes an ignored key
    // press on to the parent widgets, so false means that none of them took it.
    QKeyEvent save(QEvent::KeyPress, Qt::Key_S, Qt::ControlModifier);
    QApplication::sendEvent(&editor, &save);
    EXPECT_FALSE(save.isAccepted());
    // With Shift added this is not the Ctrl+Z that drops the text, so the editor stays open.
    QKeyEvent redo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&editor, &redo);
    EXPECT_FALSE(redo.isAccepted());
    EXPECT_TRUE(canvas->editing());
    // Shift+Return commits as well and puts no line break in the text.
    QTest::keyClick(&editor, Qt::Key_Return, Qt::ShiftModifier);
    ASSERT_EQ(canvas->annotations().size(), 1);
    EXPECT_EQ(std::get<A::Text>(canvas->annotations()[0].shape).text, QStringLiteral("abcd"));
}

TEST_F(AnnotationCanvasTest, LosingTheFocusCommitsOnTheNextTurn) {
    canvas->setTool(AnnotationTool::text);
    AnnotationTextView& editor = typeAt({40, 50}, QStringLiteral("kept"));
    QFocusEvent out(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QApplication::sendEvent(&editor, &out);
    // The focus event merely queues the commit; the text stays open until the pending work runs.
    EXPECT_TRUE(canvas->editing());
    time().runPending();
    EXPECT_FALSE(canvas->editing());
    ASSERT_EQ(canvas->annotations().size(), 1);
}

TEST_F(AnnotationCanvasTest, UndoWhileTypingDropsOnlyTheText) {
    canvas->setTool(AnnotationTool::arrow);
    drag(*canvas, {10, 10}, {15, 10}); // shorter than 6: dropped
    drag(*canvas, {10, 10}, {60, 10});
    ASSERT_EQ(canvas->annotations().size(), 1);
    canvas->setTool(AnnotationTool::text);
    typeAt({100, 50}, QStringLiteral("note"));
    // While an editor is open, undo is spent on the open text. The arrow takes a second call.
    canvas->undo();
    EXPECT_FALSE(canvas->editing());
    EXPECT_EQ(canvas->annotations().size(), 1);
    canvas->undo();
    EXPECT_TRUE(canvas->annotations().isEmpty());
}

TEST_F(AnnotationCanvasTest, TextStaysInsideTheCanvas) {
    canvas->setTool(AnnotationTool::text);
    const double h = std::ceil(QFontMetricsF(AnnotationRenderer::textFont(AnnotationSize::medium)).lineSpacing());
    typeAt({199, 99}, QStringLiteral("x"));
    // The click at x 199 is moved left to 192, which leaves the 8 points of width checked next.
    // The top would be 99 plus half a line and is held at the canvas's top, 100.
    EXPECT_EQ(canvas->editorTopLeft(), QPointF(192, 100));
    EXPECT_EQ(canvas->editorWidth(), 8);
    // Committed first, because a click with this editor still open would end the typing without
    // opening the next one.
    canvas->commitText();
    typeAt({5, 1}, QStringLiteral("y"));
    // Half a line above y 1 would put the line's foot below 0, so its top is raised to a full line
    // height.
    EXPECT_EQ(canvas->editorTopLeft(), QPointF(5, h)); // the first line never below the bottom
    EXPECT_GE(canvas->editorFrame().y(), -0.5);
}

TEST_F(AnnotationCanvasTest, HandlesReachTheViewBeneathUntilTheFirstAnnotation) {
    EXPECT_EQ(receiver({100, 50}), beneath.get()); // no tool: nothing taken
    canvas->setTool(AnnotationTool::rectangle);
    EXPECT_EQ(receiver({100, 50}), canvas);
    // The canvas's lower edge is 150 down in a parent 300 high, hence 150 up from the bottom.
    const QRectF frame(50, 150, 200, 100); // the canvas in the view's space, y up
    for (QPointF corner : {QPointF(2, 2), QPointF(197, 97), QPointF(100, 98)}) {
        // topLeft() is the corner of least x and y, which is the lower left one with y up, so
        // adding it moves a canvas point into the view's space. The check proves that the point
        // really is on a handle before asking who receives it.
        ASSERT_TRUE(CaptureGeometry::hit(corner + frame.topLeft(), frame, 6)->handle());
        EXPECT_EQ(receiver(corner), beneath.get());
    }
    drag(*canvas, {20, 20}, {60, 60});
    EXPECT_EQ(receiver({2, 2}), canvas);
    // What counts is whether annotations exist now: undoing the last one gives the handles back to
    // the view beneath.
    canvas->undo();
    EXPECT_EQ(receiver({2, 2}), beneath.get());
    canvas->setTool(std::nullopt);
    EXPECT_EQ(receiver({100, 50}), beneath.get());
}

TEST_F(AnnotationCanvasTest, AMosaicBeingDraggedShowsItsCells) {
    // Black up to 105 points, white after: the cell from 100 to 110 is the
    // mean of both while the drag is still under way.
    QImage image(400, 200, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so painting is over before the
    // image is copied into the base. 210 pixels are 105 points.
    QPainter(&image).fillRect(0, 0, 210, 200, Qt::black);
    canvas->base = CaptureImage{image, 2, std::nullopt};
    canvas->rerender();
    canvas->setTool(AnnotationTool::mosaic);
    press(*canvas, {10, 10});
    move(*canvas, {190, 90});
    ASSERT_TRUE(canvas->drawing());
    const QImage shown = canvas->grab().toImage();
    // Column 102 is black in the base, so a middle grey can come only from the averaged cell: half
    // black, half white, about 127.5.
    EXPECT_NEAR(shown.pixelColor(102, 50).red(), 128, 2);
    EXPECT_EQ(shown.pixelColor(95, 50).red(), 0);
    EXPECT_EQ(shown.pixelColor(195, 50).red(), 255); // outside the area
    release(*canvas, {190, 90});
    EXPECT_EQ(canvas->annotations().size(), 1);
}

TEST_F(AnnotationCanvasTest, ClearEmptiesWithoutAWordButForDroppedText) {
    canvas->setTool(AnnotationTool::mosaic);
    drag(*canvas, {10, 10}, {60, 60});
    canvas->setTool(AnnotationTool::text);
    typeAt({100, 50}, QStringLiteral("z"));
    const int before = changes;
    canvas->clear();
    // The one report is for the open text that was dropped; removing the mosaic adds none.
    EXPECT_EQ(changes, before + 1);
    EXPECT_TRUE(canvas->annotations().isEmpty());
    EXPECT_FALSE(canvas->editing());
    // Equal cache keys mean that both images share the same data, so the composite is the base
    // itself and not a repainted copy with equal pixels.
    EXPECT_EQ(canvas->rendered()->cacheKey(), canvas->base->image.cacheKey());
}

} // namespace
