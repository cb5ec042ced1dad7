#include "Foundation/SerialQueue.h"
#include "Zephlet/Screen/CaptureOutput.h"
#include "Zephlet/Screen/PinWindow.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

#include <vector>

#include <gtest/gtest.h>

#include "Platform/Pasteboard.h"
#include "Platform/Platform.h"
#include "Support/LogRecorder.h"
#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/Screen/PinZoom.h"

namespace {

TEST(PinZoom, LimitsAndAnchors) {
    struct LimitCase {
        const char* name;
        QSizeF image, screen;
        double scale, min, max;
    };
    const LimitCase limits[] = {
        {"plain", {100, 50}, {}, 1, 0.48, 8},
        {"under 24 points stays at 1", {20, 10}, {}, 1, 1, 8},
        {"no size", {0, 0}, {}, 1, 1, 8},
        // A full-screen pin may grow to twice the screen, not 8 times.
        {"full screen", {1440, 900}, {1440, 900}, 2, 24.0 / 900, 2},
        // X11's window limit: 32767 pixels at scale 2 from 4000 points.
        {"pixel limit", {4000, 100}, {10000, 10000}, 2, 0.24, 32767.0 / 8000},
    };
    for (const LimitCase& c : limits) {
        SCOPED_TRACE(c.name);
        const PinZoom::Limits l = PinZoom::limits(c.image, c.screen, c.scale);
        EXPECT_DOUBLE_EQ(l.min, c.min);
        EXPECT_DOUBLE_EQ(l.max, c.max);
    }
    const PinZoom::Limits l = PinZoom::limits({200, 100});
    EXPECT_EQ(PinZoom::clamp(100, l), 8);
    EXPECT_EQ(PinZoom::clamp(0.01, l), 0.24);
    EXPECT_EQ(PinZoom::clamp(std::nan(""), l), 0.24);
    EXPECT_EQ(PinZoom::initial(QRectF(0, 0, 200, 100), {200, 100}, l), 1);
    EXPECT_EQ(PinZoom::initial(QRectF(0, 0, 200, 100), {0, 100}, l), 1);

    struct ZoomCase {
        const char* name;
        double zoom;
        std::optional<QPointF> anchor;
        QRectF expected;
    };
    const QRectF frame(100, 100, 200, 100); // y up
    const ZoomCase zooms[] = {
        {"top-right corner stays", 2, QPointF(300, 200), QRectF(-100, 0, 400, 200)},
        {"outside: the nearer edge lands on it", 2, QPointF(500, 150), QRectF(100, 50, 400, 200)},
        {"centre without an anchor", 2, std::nullopt, QRectF(0, 50, 400, 200)},
    };
    for (const ZoomCase& c : zooms) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PinZoom::zoomed(frame, {200, 100}, c.zoom, c.anchor), c.expected);
    }
    // Whole points, halves away from zero.
    EXPECT_EQ(PinZoom::zoomed(frame, {201, 101}, 0.5, QPointF(100, 100)), QRectF(100, 100, 101, 51));
}

class PinWindowTest : public SimTest {
protected:
    void TearDown() override {
        for (const QPointer<PinWindow>& p : PinWindow::pinned())
            if (p) p->unpin();
        time().runPending();
        SimTest::TearDown();
    }
    static void wheel(PinWindow& w, QPoint angle, QPoint pixel = {}) {
        QWheelEvent e(QPointF(10, 10), w.mapToGlobal(QPointF(10, 10)), pixel, angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(&w, &e);
    }
    static void key(PinWindow& w, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QKeyEvent e(QEvent::KeyPress, key, mods);
        QApplication::sendEvent(&w, &e);
    }
    LogRecorder log;
};

TEST_F(PinWindowTest, PinZoomCopyAndClose) {
    QImage image(400, 200, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::magenta);
    PinWindow* pin = PinWindow::pin(image, {200, 100}, QRectF(100, 300, 200, 100));
    EXPECT_EQ(pin->frame(), QRectF(100, 300, 200, 100));
    EXPECT_EQ(pin->zoom(), 1);
    EXPECT_EQ(log.last("screen_pinned"), (Log::Fields{{"w", "200"}, {"h", "100"}, {"count", "1"}}));
    EXPECT_TRUE(pin->testAttribute(Qt::WA_ShowWithoutActivating));

    wheel(*pin, {0, 120});
    EXPECT_DOUBLE_EQ(pin->zoom(), 1.1);
    wheel(*pin, {0, 0}, {0, 12}); // a touchpad scrolls
    wheel(*pin, {0, 120}, {0, 12});
    EXPECT_DOUBLE_EQ(pin->zoom(), 1.1);
    wheel(*pin, {0, -120});
    EXPECT_DOUBLE_EQ(pin->zoom(), 1);
    for (int i = 0; i < 100; ++i)
        wheel(*pin, {0, 120});
    EXPECT_DOUBLE_EQ(pin->zoom(), pin->limits().max);
    EXPECT_LE(pin->frame().width(), 2 * 1440 + 1); // within twice the screen
    QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(50, 50), pin->mapToGlobal(QPointF(50, 50)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(pin, &dbl);
    EXPECT_EQ(pin->zoom(), 1);
    EXPECT_EQ(pin->frame().size(), QSizeF(200, 100));

    Platform::pasteboards().general().setString(QStringLiteral("kept"));
    key(*pin, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier); // not ours
    EXPECT_EQ(Platform::pasteboards().general().string(), QStringLiteral("kept"));
    key(*pin, Qt::Key_C, Qt::ControlModifier);
    CaptureOutput::encodingQueue().drain(10);
    time().runPending();
    EXPECT_EQ(log.count("screen_pin_copied"), 1);
    const QImage copied = Platform::pasteboards().general().image();
    EXPECT_EQ(copied.size(), QSize(400, 200));
    EXPECT_EQ(std::lround(copied.dotsPerMeterX() * 0.0254), 144);

    PinWindow* second = PinWindow::pin(image, {200, 100}, QRectF(0, 0, 200, 100));
    EXPECT_EQ(log.last("screen_pinned").value("count"), "2");
    QPointer<PinWindow> gone(pin);
    key(*pin, Qt::Key_Escape);
    EXPECT_FALSE(pin->isVisible());
    time().runPending();
    EXPECT_FALSE(gone);
    EXPECT_EQ(PinWindow::pinned().size(), 1);
    key(*second, Qt::Key_W, Qt::ControlModifier | Qt::AltModifier); // not ours
    EXPECT_EQ(PinWindow::pinned().size(), 1);
    key(*second, Qt::Key_W, Qt::ControlModifier);
    time().runPending();
    EXPECT_TRUE(PinWindow::pinned().isEmpty());
    PinWindow::pin(image, {200, 100}, QRectF(0, 0, 200, 100));
    EXPECT_EQ(log.last("screen_pinned").value("count"), "1");
}

TEST_F(PinWindowTest, OnlyADragMovesThePin) {
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::cyan);
    struct Step {
        QEvent::Type type;
        QPointF at;
        Qt::MouseButtons held;
    };
    const auto press = [](QPointF at) { return Step{QEvent::MouseButtonPress, at, Qt::LeftButton}; };
    const auto drag = [](QPointF at) { return Step{QEvent::MouseMove, at, Qt::LeftButton}; };
    const auto hover = [](QPointF at) { return Step{QEvent::MouseMove, at, Qt::NoButton}; };
    const auto release = [](QPointF at) { return Step{QEvent::MouseButtonRelease, at, Qt::NoButton}; };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        int moves;
    };
    const Case cases[] = {
        {"a quick click", {press({50, 50}), release({50, 50})}, 0},
        {"a click that wobbles", {press({50, 50}), drag({52, 48}), drag({48, 52}), release({49, 51})}, 0},
        {"a drag", {press({50, 50}), drag({51, 50}), drag({54, 50}), drag({70, 60}), release({70, 60})}, 1},
        {"a drag upwards", {press({50, 50}), drag({50, 46})}, 1},
        {"hovering after a click", {press({50, 50}), release({50, 50}), hover({80, 80})}, 0},
        {"a button held from elsewhere", {hover({10, 10}), drag({80, 80})}, 0},
        {"a second click after a drag", {press({50, 50}), drag({60, 50}), release({60, 50}), press({60, 50}),
                                         release({60, 50})}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PinWindow* pin = PinWindow::pin(image, {200, 100}, QRectF(100, 300, 200, 100));
        int moves = 0;
        pin->startMove = [&moves] { ++moves; };
        for (const Step& s : c.steps) {
            const Qt::MouseButton button = s.type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
            QMouseEvent e(s.type, s.at, pin->mapToGlobal(s.at), button, s.held, Qt::NoModifier);
            QApplication::sendEvent(pin, &e);
        }
        EXPECT_EQ(moves, c.moves);
        EXPECT_EQ(pin->frame(), QRectF(100, 300, 200, 100));
        EXPECT_TRUE(pin->isVisible());
        pin->unpin();
        time().runPending();
    }
}

} // namespace
