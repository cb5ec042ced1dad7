/*
 * Checks how a part of a window image is found again after the window has changed size. gray
 * reduces an image to a grid of brightness samples, locate looks for a region's old samples in a
 * newer grid, and uncovered cuts a rectangle into the pieces that a list of covers leaves free.
 * The locate tests sample with a step of 2 and pass 2 to locate as well, so one sample stands for
 * one point. They rest on window drawing an identical block for an identical seed, wherever the
 * block is put.
 */
#include "Zephlet/Reading/ResizeCarry.h"
#include "Zephlet/Reading/ImagePreparation.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

using namespace ResizeCarry;

// A window image with a textured block (so it is not flat) at `at`.
QImage window(QSize size, QPoint at, quint32 seed = 7) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::white);
    // A fresh generator for each call restarts the number sequence, so two images with the same
    // seed hold the same block, pixel for pixel, even when `at` or the size differs.
    QRandomGenerator random(seed);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            // Cells of 4 x 4 pixels alternate between 20 and random values from 150 to 255. The
            // pattern counts from the block's own corner, not the image's, so it moves along with
            // the block.
            const int v = (x / 4 + y / 4) % 2 ? 20 : int(random.bounded(150, 256));
            image.setPixel(at.x() + x, at.y() + y, qRgb(v, v, v));
        }
    return image;
}

TEST(ResizeCarryTest, GraySamplesTheTopLeftPixelOfEachCell) {
    QImage image(5, 3, QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setPixel(2, 2, qRgb(0, 0, 0));
    image.setPixel(3, 2, qRgb(255, 0, 0));
    // Cells cut off by the edge are dropped: 5 / 2 gives 2 columns and 3 / 2 gives 1 row. The
    // samples come from (0, 0) and (2, 0).
    const auto every2 = gray(image, 2);
    ASSERT_TRUE(every2);
    EXPECT_EQ(every2->width, 2);
    EXPECT_EQ(every2->height, 1);
    // A step of 0 is taken as 1, so each pixel is a sample and `pixels` can be indexed as row * 5
    // + column.
    const auto every1 = gray(image, 0);
    ASSERT_TRUE(every1);
    EXPECT_EQ(every1->width, 5);
    EXPECT_EQ(every1->pixels[2 * 5 + 2], 0);
    // Pure red has only the red weight, 77 of 256: 19635 >> 8 cuts 76.7 down to 76.
    EXPECT_EQ(every1->pixels[2 * 5 + 3], (77 * 255) >> 8);
    EXPECT_EQ(gray(image, 4), std::nullopt); // shorter than one cell
}

// Whatever the picture's pixel format, the samples are the brightness the
// reader's pixel bytes give (translucent pixels premultiplied).
TEST(ResizeCarryTest, GrayReadsEveryPixelFormatAsTheReaderDoes) {
    QImage source(9, 7, QImage::Format_ARGB32);
    QRandomGenerator random(11);
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            source.setPixel(x, y, qRgba(int(random.bounded(256)), int(random.bounded(256)), int(random.bounded(256)),
                                        x % 3 == 0 ? 128 : 255));
    for (const QImage::Format format :
         {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32, QImage::Format_RGBA8888,
          QImage::Format_RGB888, QImage::Format_Grayscale8, QImage::Format_RGB16}) {
        SCOPED_TRACE(int(format));
        // The expected bytes are taken from this converted image, not from `source`, so what a
        // format such as RGB16 loses in the conversion cannot cause a mismatch.
        const QImage image = source.convertToFormat(format);
        const auto bytes = ReadingOCR::rgbaBytes(image);
        ASSERT_TRUE(bytes);
        for (const int every : {1, 2}) {
            const auto sampled = gray(image, every);
            ASSERT_TRUE(sampled);
            for (int y = 0; y < sampled->height; ++y)
                for (int x = 0; x < sampled->width; ++x)
                    ASSERT_EQ(sampled->pixels[std::size_t(y) * sampled->width + x],
                              ReadingOCR::integerLuma(bytes->pixel(every * x, every * y)))
                        << x << "," << y << " every " << every;
        }
    }
}

TEST(ResizeCarryTest, LocateFollowsTheWindowsGrowth) {
    // The block's pixels 100...219 x 100...139 at scale 2: points 50, 50, 60 x 20.
    const QRectF region(50, 50, 60, 20);
    const auto old = gray(window({400, 300}, {100, 100}), 2);
    ASSERT_TRUE(old);
    struct Case {
        const char* what;
        QSize size;
        std::optional<QPoint> at; // none: the block is gone
        std::optional<QRectF> expected;
    };
    // Expected shifts are in points, half the pixels: the block moving down from 100 to 160 is 30
    // points, and moving right from 100 to 180 is 40.
    const QList<Case> cases = {
        {"grew at the bottom", {400, 360}, QPoint(100, 100), region},
        {"grew at the top", {400, 360}, QPoint(100, 160), region.translated(0, 30)},
        {"grew wider, right-aligned", {480, 300}, QPoint(180, 100), region.translated(40, 0)},
        {"gone", {400, 300}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        QImage image(c.size, QImage::Format_ARGB32);
        image.fill(Qt::white);
        if (c.at) image = window(c.size, *c.at);
        const auto now = gray(image, 2);
        ASSERT_TRUE(now);
        EXPECT_EQ(locate(region, *old, *now, 2), c.expected) << c.what;
    }
}

TEST(ResizeCarryTest, LocateRefusesFlatOrOutsideRegions) {
    QImage plain(400, 300, QImage::Format_ARGB32);
    plain.fill(QColor(200, 200, 200));
    const auto g = gray(plain, 2);
    ASSERT_TRUE(g);
    EXPECT_EQ(locate(QRectF(10, 10, 100, 50), *g, *g, 2), std::nullopt); // flat, even when identical
    const auto textured = gray(window({400, 300}, {100, 100}), 2);
    EXPECT_TRUE(locate(QRectF(50, 50, 60, 20), *textured, *textured, 2));
    // At 2 pixels a point the image is 200 points wide, and this region would end at 150 + 60 =
    // 210.
    EXPECT_EQ(locate(QRectF(150, 50, 60, 20), *textured, *textured, 2), std::nullopt); // reaches outside
    EXPECT_EQ(locate(QRectF(50, 50, 1, 1), *textured, *textured, 2), std::nullopt);    // under 2 x 2 samples
}

TEST(ResizeCarryTest, Uncovered) {
    const QRectF rect(0, 0, 100, 100);
    EXPECT_EQ(uncovered(rect, {}), QList<QRectF>({rect}));
    EXPECT_TRUE(uncovered(rect, {QRectF(-10, -10, 200, 200)}).isEmpty());
    // The pieces come in bands from top to bottom, and from left to right within a band: rows 0 to
    // 40 whole, rows 40 to 60 on both sides of the hole, then rows 60 to 100 whole. The comparison
    // depends on that order.
    EXPECT_EQ(
        uncovered(rect, {QRectF(40, 40, 20, 20)}),
        QList<QRectF>({QRectF(0, 0, 100, 40), QRectF(0, 40, 40, 20), QRectF(60, 40, 40, 20), QRectF(0, 60, 100, 40)}));
    // Two covers leaving the same gap over several bands give one piece there.
    EXPECT_EQ(uncovered(rect, {QRectF(0, 0, 30, 100), QRectF(70, 0, 30, 50), QRectF(70, 50, 30, 50)}),
              QList<QRectF>({QRectF(30, 0, 40, 100)}));
}

} // namespace
