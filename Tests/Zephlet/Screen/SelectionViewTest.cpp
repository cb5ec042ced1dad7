#include "Zephlet/Screen/SelectionView.h"

#include <QStringList>

#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/Screen/ScreenTestSupport.h"

namespace {

using namespace ScreenEvents;

class SelectionViewTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        view.resize(1440, 900);
        view.onBegin = [this] { calls << QStringLiteral("begin"); };
        view.onAbort = [this] { calls << QStringLiteral("abort"); };
        view.onChange = [this](QRectF r) {
            calls << QStringLiteral("change");
            changed = r;
        };
        view.onSettle = [this](QRectF r) {
            calls << QStringLiteral("settle");
            settled = r;
        };
        view.onReset = [this] { calls << QStringLiteral("reset"); };
        view.onCancel = [this] { calls << QStringLiteral("cancel"); };
        view.onClipboard = [this] { calls << QStringLiteral("clipboard"); };
        view.onDone = [this] { calls << QStringLiteral("done"); };
        view.onCopy = [this] { calls << QStringLiteral("copy"); };
        view.onSave = [this] { calls << QStringLiteral("save"); };
        view.onUndo = [this] { calls << QStringLiteral("undo"); };
    }
    QStringList take() { return std::exchange(calls, {}); }

    SelectionView view;
    QStringList calls;
    QRectF changed, settled;
};

TEST_F(SelectionViewTest, DrawingKeepsOnlyUsableRectanglesSnapped) {
    press(view, {100, 100});
    release(view, {100, 100});
    EXPECT_EQ(take(), QStringList({"begin", "abort"}));
    EXPECT_FALSE(view.selection());

    drag(view, {100, 100}, {107.9, 300});
    EXPECT_EQ(take(), QStringList({"begin", "change", "abort"}));
    EXPECT_FALSE(view.selection());

    drag(view, {100, 100}, {108, 108});
    EXPECT_EQ(take(), QStringList({"begin", "change", "change", "settle"}));
    EXPECT_EQ(settled, QRectF(100, 100, 8, 8));

    view.setSelection(std::nullopt);
    drag(view, {10.5, 20.4}, {110.5, 70.6});
    take();
    EXPECT_EQ(settled, QRectF(11, 20, 100, 51));
    EXPECT_EQ(*view.selection(), QRectF(11, 20, 100, 51));
}

TEST_F(SelectionViewTest, AdjustingStopsAtEightAndAtTheEdges) {
    view.setSelection(QRectF(100, 100, 200, 100));
    // The left edge dragged far past the right one.
    drag(view, {100, 150}, {900, 150});
    EXPECT_EQ(*view.selection(), QRectF(292, 100, 8, 100));
    // A move against the screen's edge keeps the size.
    view.setSelection(QRectF(100, 100, 200, 100));
    drag(view, {200, 150}, {-500, 2000});
    EXPECT_EQ(*view.selection(), QRectF(0, 800, 200, 100));
    take();
    // A press and release without moving: a change, no settle.
    press(view, {100, 850});
    release(view, {100, 850});
    EXPECT_EQ(take(), QStringList({"change"}));
    // Not adjustable: no handle, no move.
    view.setAdjustable(false);
    drag(view, {100, 850}, {300, 300});
    EXPECT_EQ(*view.selection(), QRectF(0, 800, 200, 100));
    EXPECT_EQ(view.cursorAt({100, 850}), Qt::ArrowCursor);
}

TEST_F(SelectionViewTest, DoubleClickAndKeys) {
    // No selection: only V (with an image, no modifier) and Escape count.
    key(view, Qt::Key_V);
    view.setClipboardImage(QImage(4, 4, QImage::Format_RGB32));
    for (auto modifier : {Qt::ShiftModifier, Qt::ControlModifier, Qt::AltModifier, Qt::MetaModifier})
        key(view, Qt::Key_V, modifier);
    key(view, Qt::Key_V);
    key(view, Qt::Key_V, Qt::KeypadModifier); // not a counted modifier
    key(view, Qt::Key_S, Qt::ControlModifier);
    key(view, Qt::Key_Escape);
    EXPECT_EQ(take(), QStringList({"clipboard", "clipboard", "cancel"}));

    view.setSelection(QRectF(100, 100, 200, 100));
    key(view, Qt::Key_V);
    key(view, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    key(view, Qt::Key_S, Qt::ControlModifier);
    key(view, Qt::Key_C, Qt::ControlModifier);
    key(view, Qt::Key_Z, Qt::ControlModifier);
    key(view, Qt::Key_Return, Qt::NoModifier, true); // auto-repeated
    key(view, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(take(), QStringList({"save", "copy", "undo", "done"}));
    // Return in the middle of a gesture does nothing.
    press(view, {200, 150});
    key(view, Qt::Key_Return);
    release(view, {200, 150});
    take();
    // A double click inside a fixed image is done.
    view.setFixedImage(QImage(4, 4, QImage::Format_RGB32));
    view.setAdjustable(false);
    doubleClick(view, {150, 150});
    EXPECT_EQ(take(), QStringList({"done"}));
}

TEST_F(SelectionViewTest, RightClick) {
    press(view, {10, 10}, Qt::RightButton);
    EXPECT_EQ(take(), QStringList({"cancel"}));
    view.setSelection(QRectF(100, 100, 200, 100));
    bool intercept = true;
    view.interceptRightClick = [&] { return intercept; };
    press(view, {150, 150}, Qt::RightButton);
    EXPECT_TRUE(view.selection());
    EXPECT_TRUE(take().isEmpty());
    intercept = false;
    press(view, {150, 150}, Qt::RightButton);
    EXPECT_FALSE(view.selection());
    EXPECT_EQ(take(), QStringList({"reset"}));
    view.setSelection(QRectF(100, 100, 200, 100));
    view.setFixedImage(QImage(4, 4, QImage::Format_RGB32));
    press(view, {150, 150}, Qt::RightButton);
    EXPECT_EQ(take(), QStringList({"cancel"}));
}

TEST_F(SelectionViewTest, SizeLabelHintAndCursors) {
    const QRectF bounds(0, 0, 1440, 900);
    const QSizeF text(60, 14);
    // Room above: above the top-left corner.
    EXPECT_EQ(SelectionView::sizeLabelFrame({100, 100, 200, 100}, text, bounds), QRectF(100, 204, 70, 18));
    // Touching the top of the screen: inside the top-left corner.
    EXPECT_EQ(SelectionView::sizeLabelFrame({100, 700, 200, 200}, text, bounds), QRectF(104, 878, 70, 18));
    // Near the right edge: pulled left to end at the edge.
    EXPECT_EQ(SelectionView::sizeLabelFrame({1400, 100, 30, 30}, text, bounds).x(), 1370);
    EXPECT_EQ(SelectionView::sizeLabelText({0, 0, 100.5, 50.4}), QString::fromUtf8("101 × 50"));
    EXPECT_EQ(SelectionView::hintThumbnail({1600, 900}), QSizeF(160, 90));
    EXPECT_EQ(SelectionView::hintThumbnail({100, 100}), QSizeF(90, 90));
    EXPECT_TRUE(SelectionView::hintThumbnail({0, 100}).isEmpty());

    EXPECT_EQ(view.cursorAt({5, 5}), Qt::CrossCursor);
    view.setDrawingEnabled(false);
    EXPECT_EQ(view.cursorAt({5, 5}), Qt::ArrowCursor);
    view.setSelection(QRectF(100, 100, 200, 100));
    EXPECT_EQ(view.cursorAt({150, 150}), Qt::OpenHandCursor);
    EXPECT_EQ(view.cursorAt({100, 200}), Qt::SizeFDiagCursor);
    EXPECT_EQ(view.cursorAt({200, 100}), Qt::SizeVerCursor);
    EXPECT_EQ(view.cursorAt({50, 50}), Qt::ArrowCursor);
}

} // namespace
