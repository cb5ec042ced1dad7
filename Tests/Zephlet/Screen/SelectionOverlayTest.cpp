#include "Zephlet/Screen/SelectionOverlay.h"

#include <QGuiApplication>
#include <QStringList>

#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/Screen/ScreenTestSupport.h"
#include "Zephlet/Screen/SelectionView.h"

namespace {

using namespace ScreenEvents;
using Platform::Screen;

class SelectionOverlayTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        sim().desktop().setScreens({left, right});
        sim().desktop().setPointerLocation({1500, 100});
    }
    void TearDown() override {
        overlay.close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        SimTest::TearDown();
    }
    int openWindows() const {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            n += w->isVisible() && dynamic_cast<SelectionView*>(w) != nullptr;
        return n;
    }

    const Screen left{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 2};
    const Screen right{{1440, 0, 1280, 800}, {1440, 0, 1280, 800}, 1};
    SelectionOverlay overlay;
};

TEST_F(SelectionOverlayTest, OneWindowPerScreenHintOnThePointersScreen) {
    overlay.show(std::nullopt);
    overlay.show(std::nullopt);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(overlay.views().size(), 2);
    EXPECT_EQ(openWindows(), 2);
    EXPECT_FALSE(overlay.views()[0].view->showsHint());
    EXPECT_TRUE(overlay.views()[1].view->showsHint());
    EXPECT_EQ(overlay.views()[1].view->size(), QSize(1280, 800));
    // The pointer outside every screen: the main screen shows the hint.
    sim().desktop().setPointerLocation({-5000, -5000});
    overlay.show(std::nullopt);
    EXPECT_TRUE(overlay.views()[0].view->showsHint());
    overlay.close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openWindows(), 0);
    // No screen at all.
    sim().desktop().setScreens({});
    overlay.show(std::nullopt);
    EXPECT_TRUE(overlay.views().isEmpty());
    EXPECT_FALSE(overlay.showFixed(QImage(10, 10, QImage::Format_RGB32), {10, 10}, 48));
}

TEST_F(SelectionOverlayTest, ADrawingLocksTheOtherScreensUntilAbortOrReset) {
    QStringList calls;
    overlay.onSettle = [&](QRectF r, Screen s) { calls << QStringLiteral("settle %1 %2").arg(r.width()).arg(s.frame.x()); };
    overlay.onChange = [&](QRectF, Screen) { calls << QStringLiteral("change"); };
    overlay.onReset = [&] { calls << QStringLiteral("reset"); };
    overlay.onCancel = [&] { calls << QStringLiteral("cancel"); };
    overlay.show(std::nullopt);
    SelectionView& a = *overlay.views()[0].view;
    SelectionView& b = *overlay.views()[1].view;
    press(b, {10, 10});
    EXPECT_EQ(overlay.activeView(), &b);
    EXPECT_FALSE(a.drawingEnabled());
    EXPECT_FALSE(a.showsHint());
    release(b, {10, 10}); // no drag: aborted
    EXPECT_EQ(overlay.activeView(), nullptr);
    EXPECT_TRUE(a.drawingEnabled());
    EXPECT_FALSE(a.showsHint()); // a hint switched off stays off

    drag(a, {10, 10}, {110, 60});
    EXPECT_FALSE(b.drawingEnabled());
    press(b, {50, 50});
    release(b, {50, 50});
    EXPECT_FALSE(b.selection());
    // Within the event: change and settle. Escape's cancel and the reset
    // come on the next turn.
    EXPECT_EQ(calls, QStringList({"change", "change", "settle 100 0"}));
    calls.clear();
    press(a, {50, 30}, Qt::RightButton);
    key(a, Qt::Key_Escape);
    EXPECT_TRUE(calls.isEmpty());
    EXPECT_TRUE(b.drawingEnabled()); // the reset unlocked at once
    time().runPending();
    EXPECT_EQ(calls, QStringList({"reset", "cancel"}));
}

TEST_F(SelectionOverlayTest, FixedImageIsFittedAndCentred) {
    const QRectF screen(0, 0, 1440, 900);
    EXPECT_EQ(SelectionOverlay::fixedFrame(screen, {2000, 1000}, 48), QRectF(24, 126, 1392, 696));
    EXPECT_EQ(SelectionOverlay::fixedFrame(screen, {800, 600}, 48), QRectF(320, 174, 800, 600));
    EXPECT_EQ(SelectionOverlay::fixedFrame(screen, {0, 600}, 48), QRectF(720, 450, 0, 0));

    sim().desktop().setPointerLocation({100, 100});
    const auto placed = overlay.showFixed(QImage(8, 6, QImage::Format_RGB32), {800, 600}, 48);
    ASSERT_TRUE(placed);
    EXPECT_EQ(placed->rect, QRectF(320, 174, 800, 600));
    EXPECT_EQ(placed->screen, left);
    EXPECT_EQ(overlay.activeView(), overlay.views()[0].view);
    EXPECT_FALSE(overlay.views()[1].view->drawingEnabled());
    EXPECT_FALSE(overlay.adjustable());
    overlay.setAdjustable(true);
    EXPECT_TRUE(overlay.views()[0].view->adjustable());
}

TEST_F(SelectionOverlayTest, WithoutACompositorTheWindowShowsTheScreenBeneath) {
    sim().windowOrder().setCompositing(false);
    time().runPending();
    sim().screenCapture().setBackground(Qt::red);
    overlay.show(std::nullopt);
    EXPECT_EQ(openWindows(), 0); // waits for the picture
    time().runPending();
    EXPECT_EQ(openWindows(), 2);
    ASSERT_EQ(sim().screenCapture().requests().size(), 2);
    EXPECT_FALSE(sim().screenCapture().requests()[0].includingOurselves);
    // Closed before the picture came: nothing maps.
    overlay.show(std::nullopt);
    overlay.close();
    time().runPending();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(openWindows(), 0);
}

} // namespace
