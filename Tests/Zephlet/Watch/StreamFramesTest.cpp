#include <gtest/gtest.h>

#include <QPainter>

#include <algorithm>
#include <random>

#include "Support/LogRecorder.h"
#include "Support/SimTest.h"
#include "Zephlet/Watch/StreamFrames.h"

// The frame source on the simulated desktop's window capture: launches
// and their staleness, failures, restarts after a resize, the quiet rate
// and the hand-over of frames to a busy main thread.
namespace {

QImage page(int lines, QSize size = QSize(400, 300)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int i = 0; i < lines; ++i)
        p.fillRect(QRect(30 + (i % 3) * 20, 20 + i * 24, 200, 10), QColor(20, 20, 20));
    return image;
}

// Lines of "text" every 12 pixels, dark runs of random lengths, so a
// scroll finds rows to match and no two lines are alike.
QImage lines(QSize size = QSize(400, 300)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    for (int y = 4, line = 0; y < size.height(); y += 12, ++line) {
        std::mt19937 rng(7919u * unsigned(line + 1));
        for (int x = 8 + int(rng() % 30); x < size.width() - 48;) {
            const int length = 3 + int(rng() % 40);
            p.fillRect(QRect(x, y, length, 7), QColor::fromRgb(int(rng() % 120), int(rng() % 120), int(rng() % 120)));
            x += length + 4 + int(rng() % 10);
        }
    }
    return image;
}

class StreamFramesTest : public SimTest {
protected:
    void SetUp() override {
        SimTest::SetUp();
        Platform::WindowInfo info;
        info.ownerPid = 42;
        info.frame = QRectF(100, 100, 400, 300);
        number = sim().desktop().addWindow(info);
        window.windowID = number;
        window.frame = info.frame;
        capture().setWindowPicture(number, page(3));
        frames = std::make_unique<StreamFrames>();
        frames->onFrame() = [this](const Frame& frame) { got << frame; };
        frames->onFailure() = [this](const QString& text) { failures << text; };
    }
    void TearDown() override {
        frames.reset();
        SimTest::TearDown();
    }
    Platform::Sim::SimWindowCapture& capture() { return sim().windowCapture(); }

    quint32 number = 0;
    WatchedWindow window;
    std::unique_ptr<StreamFrames> frames;
    QList<Frame> got;
    QStringList failures;
    LogRecorder log;
};

TEST_F(StreamFramesTest, TheFirstFrameShowsTheWholeWindowAndLaterOnesOnlyChanges) {
    frames->start(window);
    time().advance(0.3);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got[0].image.size(), QSize(400, 300));
    // Nothing changed: nothing more.
    time().advance(2.0);
    EXPECT_EQ(got.size(), 1);
    capture().setWindowPicture(number, page(6));
    time().advance(0.3);
    ASSERT_EQ(got.size(), 2);
    EXPECT_FALSE(got[1].changed.isEmpty());
}

TEST_F(StreamFramesTest, AStopBeforeTheLaunchMakesItStale) {
    frames->start(window);
    frames->stop();
    time().advance(1.0);
    EXPECT_EQ(capture().openStreams(), 0);
    EXPECT_TRUE(got.isEmpty());
    EXPECT_TRUE(failures.isEmpty());
}

TEST_F(StreamFramesTest, AWindowClosedBeforeTheLaunchIsGone) {
    frames->start(window);
    sim().desktop().closeWindow(number);
    time().advance(0.5);
    EXPECT_EQ(failures, QStringList{StreamFrames::message(Platform::WindowCaptureFailure::gone)});
    EXPECT_FALSE(frames->isStreaming());
}

TEST_F(StreamFramesTest, AWindowMinimisedWhileStreamingEndsTheCaptureOnce) {
    frames->start(window);
    time().advance(0.3);
    sim().desktop().minimizeWindow(number);
    time().advance(2.0);
    EXPECT_EQ(failures.size(), 1);
    EXPECT_EQ(capture().openStreams(), 0);
}

TEST_F(StreamFramesTest, ASettledResizeRestartsTheCaptureOnce) {
    frames->start(window);
    time().advance(0.3);
    ASSERT_EQ(got.size(), 1);
    sim().desktop().moveWindow(number, QRectF(100, 100, 500, 300));
    capture().setWindowPicture(number, page(3, QSize(500, 300)));
    time().advance(0.26); // the size is first seen here
    capture().sampleNow(number);
    time().advance(0.45); // and has held for 0.4 s here
    capture().sampleNow(number);
    time().runPending();
    EXPECT_EQ(log.count("watch_frames_restart"), 1);
    EXPECT_EQ(got.size(), 1); // nothing while resizing
    time().advance(0.3);
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[1].image.size(), QSize(500, 300));
    capture().sampleNow(number);
    time().advance(1.0);
    EXPECT_EQ(log.count("watch_frames_restart"), 1);
}

TEST_F(StreamFramesTest, EightUnchangedSamplesHalveTheRateAndAChangeRestoresIt) {
    frames->start(window);
    time().advance(0.3);
    for (int i = 0; i < 7; ++i)
        capture().sampleNow(number);
    time().runPending();
    EXPECT_EQ(capture().rates(number), QList<double>{4});
    capture().sampleNow(number);
    time().runPending();
    EXPECT_EQ(capture().rates(number), QList<double>{2});
    EXPECT_EQ(log.last("watch_frames_rate").value("fps"), "2");
    // The way back is tried once more when the capture refuses it.
    capture().refuseRateChanges(1);
    capture().setWindowPicture(number, page(5));
    time().advance(0.5);
    EXPECT_EQ(capture().rates(number), QList<double>{4});
    EXPECT_EQ(log.count("watch_frames_rate_failed"), 1);
}

TEST_F(StreamFramesTest, FramesWaitingForABusyMainThreadAreMergedIntoOne) {
    frames->start(window);
    time().advance(0.3);
    ASSERT_EQ(got.size(), 1);
    // Ten changes before the main thread gets a turn.
    QList<QRectF> expected;
    for (int i = 0; i < 10; ++i) {
        QImage picture = capture().windowPicture(number);
        QPainter(&picture).fillRect(QRect(20 + (i % 2) * 200, 20 + i * 25, 120, 14), QColor(10, 10, 10));
        capture().setWindowPicture(number, picture);
        capture().sampleNow(number);
    }
    time().runPending();
    ASSERT_EQ(got.size(), 2);
    // Every change of the ten is in the one frame.
    for (int i = 0; i < 10; ++i) {
        const QPointF spot(20 + (i % 2) * 200 + 60, 20 + i * 25 + 7);
        bool covered = false;
        for (const QRectF& r : got[1].changed)
            covered = covered || r.contains(spot);
        EXPECT_TRUE(covered) << i;
    }
}

// A list scrolls between two frames that wait for a busy main thread: the
// earlier frame's change (a line drawn just before) reaches the pipeline
// where that line stands after the scroll the merged frame carries.
TEST_F(StreamFramesTest, AChangeMergedWithALaterScrollMovesWithIt) {
    capture().setWindowPicture(number, lines());
    frames->start(window);
    time().advance(0.3);
    ASSERT_EQ(got.size(), 1);
    QImage picture = capture().windowPicture(number);
    QPainter(&picture).fillRect(QRect(250, 201, 120, 14), QColor(10, 10, 10));
    capture().setWindowPicture(number, picture);
    capture().sampleNow(number);
    capture().scrollWindow(number, 24);
    capture().sampleNow(number);
    time().runPending();
    ASSERT_EQ(got.size(), 2);
    ASSERT_TRUE(got[1].shift);
    EXPECT_DOUBLE_EQ(got[1].shift->dy, 24);
    const auto holds = [&](QPointF spot) {
        return std::any_of(got[1].changed.begin(), got[1].changed.end(), [&](const QRectF& r) { return r.contains(spot); });
    };
    EXPECT_TRUE(holds(QPointF(310, 201 - 24 + 7))) << "where the drawn line is now";
    EXPECT_FALSE(holds(QPointF(310, 201 + 7))) << "where it was before the scroll";
}

} // namespace
