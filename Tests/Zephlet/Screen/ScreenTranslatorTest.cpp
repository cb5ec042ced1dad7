#include "Zephlet/Screen/ScreenTranslator.h"

#include "Support/LogRecorder.h"
#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/CaptureView/AnnotationCanvas.h"
#include "Zephlet/Screen/ScreenTestSupport.h"
#include "Zephlet/Screen/SelectionOverlay.h"
#include "Zephlet/Screen/SelectionView.h"

namespace {

using namespace ScreenEvents;
using Item = CaptureToolbar::Item;

class ScreenTranslatorTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        translator = std::make_unique<ScreenTranslator>();
        const quint32 window = sim().desktop().addWindow({0, 42, {}, {}, QRectF(0, 0, 1440, 900)});
        sim().screenCapture().setWindowPainter(
            window, [](QPainter& p, QSizeF size) { p.fillRect(QRectF(QPointF(), size), Qt::blue); });
    }
    void TearDown() override {
        translator.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SimTest::TearDown();
    }
    SelectionView& view() { return *translator->overlay().views().first().view; }

    LogRecorder log;
    std::unique_ptr<ScreenTranslator> translator;
};

TEST_F(ScreenTranslatorTest, BeginSelectCaptureAndCancel) {
    translator->begin();
    translator->begin();
    EXPECT_EQ(log.count("screen_begin"), 2);
    EXPECT_EQ(translator->overlay().views().size(), 1);
    EXPECT_EQ(log.last("screen_begin").value("permission"), "true");

    drag(view(), {100.4, 100}, {800.5, 150.2});
    EXPECT_TRUE(translator->toolbar());
    EXPECT_TRUE(translator->canvas());
    EXPECT_EQ(log.last("screen_selected").value("w"), "701");
    EXPECT_EQ(log.last("screen_selected").value("scale"), "2");
    EXPECT_FALSE(translator->capture()); // arrives in the background
    time().runPending();
    ASSERT_TRUE(translator->capture());
    EXPECT_EQ(translator->capture()->image.size(), QSize(1402, 100));
    EXPECT_EQ(translator->capture()->image.pixelColor(10, 10), QColor(Qt::blue)); // no dimming, no outline
    EXPECT_EQ(translator->capture()->scale, 2);
    EXPECT_EQ(log.last("screen_captured").value("w"), "1402");
    const auto& request = sim().screenCapture().requests().last();
    EXPECT_FALSE(request.includingOurselves);
    EXPECT_EQ(request.rect, QRectF(100, 100, 701, 50));

    // The toolbar sits below the selection, right-aligned with it.
    const QRect bar = translator->toolbar()->geometry();
    EXPECT_EQ(bar.right() + 1, 801);
    EXPECT_EQ(bar.top(), 900 - 100 + 8);

    key(view(), Qt::Key_Escape);
    time().runPending();
    EXPECT_EQ(log.count("screen_cancelled"), 1);
    EXPECT_FALSE(translator->overlay().isOpen());
    EXPECT_FALSE(translator->toolbar());
    EXPECT_FALSE(translator->capture());
}

TEST_F(ScreenTranslatorTest, ASecondSettleDropsTheFirstCapture) {
    sim().screenCapture().setDelay(1);
    translator->begin();
    drag(view(), {100, 100}, {200, 200});
    time().advance(0.5);
    drag(view(), {150, 150}, {160, 160}); // moved while the first capture runs
    time().advance(2);
    EXPECT_EQ(log.count("screen_selected"), 2);
    EXPECT_EQ(log.count("screen_captured"), 1);
    ASSERT_TRUE(translator->capture());
    EXPECT_EQ(translator->capture()->screenRect, QRectF(110, 110, 100, 100));
    // Ended while capturing: nothing is logged as captured.
    drag(view(), {150, 150}, {170, 150});
    translator->end();
    time().advance(2);
    EXPECT_EQ(log.count("screen_captured"), 1);
}

TEST_F(ScreenTranslatorTest, FailuresAndPermission) {
    translator->begin();
    sim().screenCapture().failOnce(Platform::CaptureFailure::displayNotFound);
    drag(view(), {100, 100}, {200, 200});
    time().runPending();
    EXPECT_EQ(log.last("screen_capture_error").value("error"), "ScreenCapture.displayNotFound");
    EXPECT_FALSE(translator->capture());
    const QString failed = ScreenTranslator::text("capture.status.captureFailed");
    EXPECT_EQ(translator->toolbar()->status(), failed);
    time().advance(2.9);
    EXPECT_EQ(translator->toolbar()->status(), failed); // outlives the state's own status
    time().advance(0.2);
    EXPECT_FALSE(translator->toolbar()->status());

    int asked = 0;
    translator->askForPermission = [&] { ++asked; };
    sim().desktop().setCanCaptureScreen(false);
    translator->begin();
    drag(view(), {100, 100}, {200, 200});
    EXPECT_EQ(log.count("screen_selected"), 1); // the first one only
    EXPECT_EQ(asked, 0);
    time().runPending();
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(translator->overlay().isOpen());
}

TEST_F(ScreenTranslatorTest, RightClickToolsAndReset) {
    translator->begin();
    drag(view(), {100, 100}, {200, 200});
    time().runPending();
    // With a tool: the click drops it and the selection stays.
    translator->perform(Item::rectangle);
    EXPECT_EQ(log.last("screen_annotate_tool").value("tool"), "rectangle");
    EXPECT_TRUE(translator->toolbar()->selected().contains(Item::rectangle));
    press(view(), {150, 150}, Qt::RightButton);
    EXPECT_TRUE(view().selection());
    EXPECT_FALSE(translator->canvas()->tool());
    // A second click on the tool's button switches it off.
    translator->perform(Item::ellipse);
    translator->perform(Item::ellipse);
    EXPECT_EQ(log.last("screen_annotate_tool").value("tool"), "none");
    // Undo is disabled with nothing drawn: ignored, not logged.
    const int actions = log.count("screen_action");
    translator->perform(Item::undo);
    EXPECT_EQ(log.count("screen_action"), actions);
    // No tool, no marks: the click clears the selection; the overlay stays.
    const int generation = translator->generation();
    press(view(), {150, 150}, Qt::RightButton);
    time().runPending();
    EXPECT_FALSE(translator->selection());
    EXPECT_FALSE(translator->toolbar());
    EXPECT_FALSE(translator->canvas());
    EXPECT_GT(translator->generation(), generation);
    EXPECT_TRUE(translator->overlay().isOpen());
    // The cancel item ends the session on the next turn.
    drag(view(), {100, 100}, {200, 200});
    QWidget& cancel = *translator->toolbar()->button(Item::cancel);
    QMouseEvent pressEvent(QEvent::MouseButtonPress, QPointF(5, 5), cancel.mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                           Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&cancel, &pressEvent);
    QMouseEvent releaseEvent(QEvent::MouseButtonRelease, QPointF(5, 5), cancel.mapToGlobal(QPointF(5, 5)),
                             Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&cancel, &releaseEvent);
    EXPECT_TRUE(translator->overlay().isOpen());
    time().runPending();
    EXPECT_EQ(log.last("screen_action").value("item"), "cancel");
    EXPECT_FALSE(translator->overlay().isOpen());
}

TEST_F(ScreenTranslatorTest, ToolbarGoesBelowAboveOrInside) {
    translator->begin();
    struct Case {
        QPointF from, to;
        bool below;
        int top; // the toolbar's top edge, y up
    };
    // Below when room; above when the selection reaches the bottom; inside
    // when it covers the screen (8 points above its bottom edge).
    for (const Case& c : {Case{{100, 100}, {300, 300}, true, 100 - 8}, Case{{100, 0}, {300, 300}, false, 300 + 8 + 40},
                          Case{{0, 0}, {1440, 900}, true, 8 + 40}}) {
        view().setSelection(std::nullopt);
        drag(view(), c.from, c.to);
        EXPECT_EQ(translator->toolbarBelow(), c.below) << c.to.y();
        EXPECT_EQ(900 - translator->toolbar()->geometry().top(), c.top) << c.to.y();
    }
}

} // namespace
