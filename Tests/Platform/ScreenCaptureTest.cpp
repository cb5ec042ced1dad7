#include "Platform/ScreenCapture.h"

#include <QWidget>

#include "Support/SimTest.h"
#include "Support/TaskProbe.h"

namespace {

using Platform::CaptureFailure;
using Platform::CaptureResult;
using Platform::Screen;

class ScreenCaptureTest : public SimTest {
protected:
    CaptureResult take(QRectF rect, Screen screen, bool ours = false) {
        std::optional<CaptureResult> out;
        detach([](Platform::ScreenCapture& c, QRectF r, Screen s, bool o,
                  std::optional<CaptureResult>* into) -> Task<void> { *into = co_await c.capture(r, s, o); }(
            sim().screenCapture(), rect, screen, ours, &out));
        time().runPending();
        EXPECT_TRUE(out.has_value());
        return out.value_or(CaptureResult::failedWith(CaptureFailure::failed));
    }
    Screen main() { return sim().desktop().screens().first(); }
};

TEST_F(ScreenCaptureTest, Rules) {
    // A secondary screen left of the main one.
    EXPECT_EQ(Platform::CaptureRules::sourceRect({-1800, 900, 300, 100}, {-1920, 0, 1920, 1080}),
              QRectF(120, 80, 300, 100));
    EXPECT_EQ(Platform::CaptureRules::pixelSize({0, 0, 100.5, 50.25}, 2), QSize(201, 100));
    // The permission granted just now: the key is read once, then gone.
    double stored = 1000;
    int removed = 0;
    Platform::PermissionRequestStore store{[&] { return stored; }, [&] {
                                               stored = 0;
                                               ++removed;
                                           }};
    EXPECT_TRUE(Platform::consumeJustGranted(store, 1599, true));
    EXPECT_FALSE(Platform::consumeJustGranted(store, 1599, true));
    EXPECT_EQ(removed, 1);
    for (auto [now, granted] : {std::pair{1600.0, true}, {999.0, true}, {1001.0, false}}) {
        stored = 1000;
        EXPECT_FALSE(Platform::consumeJustGranted(store, now, granted)) << now;
        EXPECT_EQ(stored, 0);
    }
}

TEST_F(ScreenCaptureTest, ComposesOtherWindowsAndLeavesOursOut) {
    auto& desktop = sim().desktop();
    auto& capture = sim().screenCapture();
    desktop.setScreens({Screen{{0, 0, 400, 300}, {0, 0, 400, 280}, 1}});
    capture.setBackground(Qt::white);
    const quint32 back = desktop.addWindow({0, 42, {}, {}, QRectF(0, 0, 200, 300)});
    const quint32 front = desktop.addWindow({0, 43, {}, {}, QRectF(100, 100, 200, 100)});
    QImage red(10, 10, QImage::Format_RGB32);
    red.fill(Qt::red);
    capture.setWindowImage(back, red);
    capture.setWindowPainter(front, [](QPainter& p, QSizeF size) { p.fillRect(QRectF(QPointF(), size), Qt::blue); });
    // One of our windows covers the middle.
    QWidget ours;
    ours.setGeometry(150, 100, 100, 100); // Qt: y down from the top
    ours.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::green);
    ours.setPalette(palette);
    ours.show();
    QCoreApplication::processEvents();

    const CaptureResult plain = take(QRectF(0, 0, 400, 300), main());
    ASSERT_TRUE(plain.ok());
    // Image rows run from the top; global y runs up.
    EXPECT_EQ(plain.image.pixelColor(50, 150), QColor(Qt::red));
    EXPECT_EQ(plain.image.pixelColor(180, 150), QColor(Qt::blue)); // under our window: the blue one
    EXPECT_EQ(plain.image.pixelColor(350, 20), QColor(Qt::white));
    const CaptureResult withUs = take(QRectF(0, 0, 400, 300), main(), true);
    ASSERT_TRUE(withUs.ok());
    EXPECT_EQ(withUs.image.pixelColor(180, 150), QColor(Qt::green));
    ASSERT_EQ(capture.requests().size(), 2);
    EXPECT_TRUE(capture.requests()[1].includingOurselves);
}

TEST_F(ScreenCaptureTest, ScaleSecondaryScreenAndFailures) {
    auto& desktop = sim().desktop();
    auto& capture = sim().screenCapture();
    const Screen second{{-1920, 0, 1920, 1080}, {-1920, 0, 1920, 1050}, 1};
    desktop.setScreens({Screen{{0, 0, 1440, 900}, {0, 0, 1440, 875}, 2}, second});
    const quint32 window = desktop.addWindow({0, 42, {}, {}, QRectF(-1800, 900, 300, 100)});
    capture.setWindowPainter(window, [](QPainter& p, QSizeF size) { p.fillRect(QRectF(QPointF(), size), Qt::blue); });

    const CaptureResult scaled = take(QRectF(10, 10, 100.5, 50.25), main());
    ASSERT_TRUE(scaled.ok());
    EXPECT_EQ(scaled.image.size(), QSize(201, 100));
    const CaptureResult onSecond = take(QRectF(-1800, 900, 300, 100), second);
    ASSERT_TRUE(onSecond.ok());
    EXPECT_EQ(onSecond.image.pixelColor(150, 50), QColor(Qt::blue));
    // Asked for more than the screen: what lies beyond stays background.
    const CaptureResult beyond = take(QRectF(-100, 0, 200, 100), main());
    ASSERT_TRUE(beyond.ok());
    EXPECT_EQ(beyond.image.size(), QSize(400, 200));

    capture.failOnce(CaptureFailure::failed);
    EXPECT_EQ(take(QRectF(0, 0, 10, 10), main()).failure, CaptureFailure::failed);
    EXPECT_TRUE(take(QRectF(0, 0, 10, 10), main()).ok());
    desktop.setScreens({desktop.screens().first()}); // unplugged
    EXPECT_EQ(take(QRectF(-1800, 900, 300, 100), second).failure, CaptureFailure::displayNotFound);
    EXPECT_EQ(take(QRectF(0, 0, 0, 10), main()).failure, CaptureFailure::failed);
}

} // namespace
