/*
 * Checks how a frame is matched to a window number, cut into one capture tile per screen and
 * stitched back into one image. Frames are in points with y up, while image rows run from the top,
 * so both the direction and the scale change on the way. The asynchronous tests run
 * captureAcrossScreens() on simulated time with a fake capture that counts its calls, and the last
 * test reads the window list of the simulated desktop.
 */
#include "Zephlet/PasteBox/PasteBoxWindows.h"

#include <QColorSpace>

#include <gtest/gtest.h>

#include "PasteBoxBitmaps.h"
#include "Support/SimTest.h"
#include "Support/TaskProbe.h"
#include "Zephlet/PasteBox/PasteBoxPixels.h"

using namespace PasteBox;
using Platform::WindowInfo;

namespace {

WindowInfo win(quint32 number, qint32 pid, QRectF frame, int layer = 0, bool onScreen = true) {
    WindowInfo w;
    w.number = number;
    w.ownerPid = pid;
    w.frame = frame;
    w.layer = layer;
    w.onScreen = onScreen;
    return w;
}

// A near match goes first: window 2 is off by 1.9 points in position and size and wins, though
// window 1 covers the whole frame. Otherwise the largest overlap decides and must exceed half: a
// window from x 300 shares 200 of 400 points and fails, one from 299 shares 201 and matches. In
// the tie both windows share 200 of the 300 points of height.
TEST(PasteBoxWindowsTest, MatchTable) {
    const QRectF frame(100, 100, 400, 300);
    const struct {
        const char* name;
        QList<WindowInfo> list;
        std::optional<quint32> want;
    } cases[] = {
        {"within 1.9 points beats a better cover",
         {win(1, 7, QRectF(0, 0, 1000, 1000)), win(2, 7, QRectF(101.9, 98.1, 401.9, 298.1))}, 2},
        {"2 points off is no near match", {win(2, 7, QRectF(102, 100, 400, 300))}, 2}, // covers most
        {"equal overlap: the earlier", {win(1, 7, QRectF(100, 0, 400, 300)), win(2, 7, QRectF(100, 200, 400, 300))}, 1},
        {"exactly half does not match", {win(1, 7, QRectF(300, 100, 400, 300))}, std::nullopt},
        {"more than half matches", {win(1, 7, QRectF(299, 100, 400, 300))}, 1},
        {"another process never", {win(1, 8, frame)}, std::nullopt},
        {"a layer never", {win(1, 7, frame, 3)}, std::nullopt},
        {"off screen never", {win(1, 7, frame, 0, false)}, std::nullopt},
        {"empty list", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(matchWindow(c.list, 7, frame), c.want);
    }
}

TEST(PasteBoxWindowsTest, Tiles) {
    const QList<QRectF> screens{QRectF(0, 0, 1000, 800), QRectF(1000, 0, 1000, 800)};
    // Half a point reaches onto the second screen, too thin for a tile of its own.
    EXPECT_EQ(captureTiles(QRectF(500, 100, 500.5, 100), screens), (QList<CaptureTile>{{0, QRectF(500, 100, 500, 100)}}));
    // Tiles keep desktop coordinates and carry the index of their screen; the cut is at x 1000.
    EXPECT_EQ(captureTiles(QRectF(900, 100, 200, 100), screens),
              (QList<CaptureTile>{{0, QRectF(900, 100, 100, 100)}, {1, QRectF(1000, 100, 100, 100)}}));
    EXPECT_TRUE(captureTiles(QRectF(5000, 100, 200, 100), screens).isEmpty());
    EXPECT_TRUE(captureTiles(QRectF(100, 100, 200, 0.5), screens).isEmpty());
}

TEST(PasteBoxWindowsTest, StitchAtTheLargestScaleWithoutSmoothing) {
    // Left part at scale 1: a 2 x 2 checker; right part at scale 2.
    QImage left(2, 2, QImage::Format_RGB32);
    left.setPixel(0, 0, qRgb(255, 0, 0));
    left.setPixel(1, 0, qRgb(0, 255, 0));
    left.setPixel(0, 1, qRgb(0, 0, 255));
    left.setPixel(1, 1, qRgb(255, 255, 255));
    QImage right(4, 2, QImage::Format_RGB32); // 2 x 1 points at scale 2
    right.fill(qRgb(10, 20, 30));
    // The union is 4 x 2 points, so 8 x 4 pixels at scale 2: each left pixel becomes a 2 x 2
    // block, the right part is copied one to one.
    const auto out = stitch({{left, QRectF(0, 0, 2, 2)}, {right, QRectF(2, 1, 2, 1)}}, 2);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->rect, QRectF(0, 0, 4, 2));
    EXPECT_EQ(out->scale, 2);
    ASSERT_EQ(out->image.size(), QSize(8, 4));
    const auto px = *Pixels::fromImage(out->image);
    // Enlarged by whole pixels: no blend at the checker's seams.
    EXPECT_EQ(px.at(1, 1), (RGB{255, 0, 0}));
    EXPECT_EQ(px.at(2, 1), (RGB{0, 255, 0}));
    EXPECT_EQ(px.at(1, 2), (RGB{0, 0, 255}));
    // The right part lies in the upper half (y up); below it, black fill.
    EXPECT_EQ(px.at(5, 0), (RGB{10, 20, 30}));
    EXPECT_EQ(px.at(5, 3), (RGB{0, 0, 0}));
    // No parts, or a union smaller than one pixel, give no image.
    EXPECT_FALSE(stitch({}, 2));
    EXPECT_FALSE(stitch({{left, QRectF(0, 0, 0.2, 0.2)}}, 1));
}

TEST(PasteBoxWindowsTest, PixelsReadAnImageWithoutColourSpaceTopRowFirst) {
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(qRgb(1, 2, 3));
    image.setPixel(0, 0, qRgb(200, 100, 50));
    image.setColorSpace(QColorSpace());
    const auto px = Pixels::fromImage(image);
    ASSERT_TRUE(px);
    EXPECT_EQ(px->at(0, 0), (RGB{200, 100, 50}));
    EXPECT_EQ(px->at(2, 1), (RGB{1, 2, 3}));
}

class PasteBoxCaptureTest : public SimTest {};

TEST_F(PasteBoxCaptureTest, AcrossScreensOneAfterAnother) {
    const QList<ScreenScale> screens{{QRectF(0, 0, 1000, 800), 1}, {QRectF(1000, 0, 1000, 800), 2}};
    QList<int> asked;
    int running = 0, most = 0;
    // The coroutine reaches its captured variables through this closure, so capture must outlive
    // the tasks started from it.
    TileCapture capture = [&](QRectF rect, int index) -> Task<std::optional<QImage>> {
        asked.append(index);
        // The sleep below holds each capture open, so two that overlap would push most to 2.
        most = std::max(most, ++running);
        co_await sleepFor(0.1);
        --running;
        const double s = index == 1 ? 2 : 1;
        QImage image(int(rect.width() * s), int(rect.height() * s), QImage::Format_RGB32);
        image.fill(index == 1 ? Qt::white : Qt::red);
        co_return image;
    };
    auto one = probe(captureAcrossScreens(QRectF(100, 100, 200, 100), screens, capture));
    time().advance(1);
    // The task's result is itself an optional, so value and *value are both checked before the
    // image is used.
    ASSERT_TRUE(one->done && one->value && *one->value);
    EXPECT_EQ((*one->value)->scale, 1);
    EXPECT_EQ((*one->value)->image.size(), QSize(200, 100)); // unstitched

    asked.clear();
    auto two = probe(captureAcrossScreens(QRectF(900, 100, 200, 100), screens, capture));
    time().advance(1);
    ASSERT_TRUE(two->done && two->value && *two->value);
    EXPECT_EQ(asked, (QList<int>{0, 1}));
    EXPECT_EQ(most, 1);
    EXPECT_EQ((*two->value)->scale, 2);
    // 200 x 100 points at the larger scale, 2; the half from screen 0 is enlarged to fit.
    EXPECT_EQ((*two->value)->image.size(), QSize(400, 200));

    // Screen 0 still succeeds, so one tile is at hand when screen 1 gives none.
    TileCapture failing = [&](QRectF rect, int index) -> Task<std::optional<QImage>> {
        if (index == 1) co_return std::nullopt;
        co_return co_await capture(rect, index);
    };
    auto failed = probe(captureAcrossScreens(QRectF(900, 100, 200, 100), screens, failing));
    time().advance(1);
    ASSERT_TRUE(failed->done && failed->value);
    EXPECT_FALSE(*failed->value); // no partial stitch
}

TEST_F(PasteBoxCaptureTest, WindowListKeepsHiddenWindowsByNumber) {
    auto& desktop = sim().desktop();
    desktop.setListsOwnWindows(false);
    const quint32 n = desktop.addWindow(win(0, 7, QRectF(0, 0, 100, 100)));
    EXPECT_EQ(windows().size(), 1);
    desktop.setWindowOnScreen(n, false);
    EXPECT_TRUE(windows().isEmpty());
    // Passing a number also brings in that window while it is hidden; n + 1 does not bring in n.
    ASSERT_EQ(windows(n).size(), 1);
    EXPECT_FALSE(windows(n)[0].onScreen);
    EXPECT_TRUE(windows(n + 1).isEmpty());
}

} // namespace
