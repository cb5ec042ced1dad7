#include "Zephlet/Reading/ReadingLayout.h"

#include <QPainter>

#include <gtest/gtest.h>

#include "Zephlet/Reading/ReadingTuning.h"

namespace {

using namespace ReadingLayout;

TEST(ReadingLayoutTest, BandsFromChangedRectangles) {
    // 1000 x 1000 pixels at scale 2, margin 10 points = 20 pixels.
    EXPECT_TRUE(bands({}, 2, 1000, 1000, 10, 0.6).isEmpty());
    EXPECT_TRUE(bands({QRectF(600, 600, 10, 10)}, 2, 1000, 1000, 10, 0.6).isEmpty()); // outside the image

    // Intervals 80...140 and 140...200 touch: one band with both rectangles.
    const auto touching = bands({QRectF(50, 80, 10, 10), QRectF(10, 50, 10, 10)}, 2, 1000, 1000, 10, 0.6);
    ASSERT_EQ(touching.size(), 1);
    EXPECT_EQ(touching[0].rect, QRectF(0, 80, 1000, 120));
    EXPECT_EQ(touching[0].changed, QList<QRectF>({QRectF(20, 100, 20, 20), QRectF(100, 160, 20, 20)}));

    const auto apart = bands({QRectF(10, 50, 10, 10), QRectF(10, 300, 10.2, 10)}, 2, 1000, 1000, 10, 0.6);
    ASSERT_EQ(apart.size(), 2);
    EXPECT_EQ(apart[1].rect, QRectF(0, 580, 1000, 60));
    EXPECT_EQ(apart[1].changed, QList<QRectF>({QRectF(20, 600, 21, 20)})); // made integral outward

    // Covering exactly the fraction gives the whole image as one band.
    const auto whole = bands({QRectF(0, 0, 10, 100), QRectF(0, 300, 10, 100)}, 1, 1000, 500, 0, 0.4);
    ASSERT_EQ(whole.size(), 1);
    EXPECT_EQ(whole[0].rect, QRectF(0, 0, 1000, 500));
    EXPECT_EQ(whole[0].changed.size(), 2);
}

TEST(ReadingLayoutTest, NormalizedRects) {
    const QList<QRectF> none = {QRectF(0, 0, 10, 0), QRectF(0, 5, 10, 0)};
    EXPECT_EQ(normalizedRects(none), none);
    // Median 20: 36 (exactly 1.8 x) stays, 40 becomes 20 tall around its middle.
    const QList<QRectF> rects = {QRectF(0, 0, 50, 20), QRectF(0, 30, 50, 20), QRectF(0, 60, 50, 36),
                                 QRectF(0, 100, 50, 40), QRectF(0, 150, 50, 20)};
    const auto out = normalizedRects(rects);
    EXPECT_EQ(out[2], rects[2]);
    EXPECT_EQ(out[3], QRectF(0, 110, 50, 20));
}

TEST(ReadingLayoutTest, InkCorrectedRectsLearnTheRatioFromTypicalLines) {
    QImage image(300, 300, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    // Three typical lines 20 tall with 10 rows of ink (ratio 2), one line
    // recognised 40 tall with 10 rows of ink near its bottom.
    const QList<QRectF> rects = {QRectF(10, 10, 200, 20), QRectF(10, 40, 200, 20), QRectF(10, 70, 200, 20),
                                 QRectF(10, 100, 200, 40)};
    for (const int top : {15, 45, 75, 125})
        p.fillRect(QRect(20, top, 100, 10), Qt::black);
    p.end();
    const auto out = inkCorrectedRects(rects, image);
    EXPECT_EQ(out[0], rects[0]);
    // Ink rows 125...134, middle 130; height 10 x 2 = 20: 120...140.
    EXPECT_EQ(out[3], QRectF(10, 120, 200, 20));

    // No typical line with ink: the evened rectangles.
    QImage blank(300, 300, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    EXPECT_EQ(inkCorrectedRects(rects, blank), normalizedRects(rects));
}

TEST(ReadingLayoutTest, LinesToReread) {
    const QList<QRectF> lines = {QRectF(0, 0, 200, 20), QRectF(300, 24, 200, 20), // close below, far right
                                 QRectF(0, 100, 200, 20), QRectF(0, 200, 200, 20)};
    // A change covering the end of line 3 while typing; line 0 untouched.
    EXPECT_EQ(linesToReread(lines, {QRectF(190, 198, 30, 24)}, 12, 2400), QSet<int>({3}));
    // A change in line 0 also takes the line stacked close below it.
    EXPECT_EQ(linesToReread(lines, {QRectF(10, 2, 50, 10)}, 12, 2400), QSet<int>({0, 1}));
    // Too narrow an overlap for minOverlap 12, but any touch counts without it.
    EXPECT_EQ(linesToReread(lines, {QRectF(10, 100, 5, 5)}, 12, 2400), QSet<int>());
    EXPECT_EQ(linesToReread(lines, {QRectF(10, 100, 5, 5)}, 0, 2400), QSet<int>({2}));
}

TEST(ReadingLayoutTest, SupportedAndReferenceWidths) {
    const auto line = [](double width) { return Line{QRectF(0, 0, width, 20), {}, {}}; };
    EXPECT_EQ(supportedWidth({line(500), line(480)}, 1000), std::nullopt);
    EXPECT_EQ(supportedWidth({line(900), line(500), line(480), line(450)}, 1000), 500);
    EXPECT_EQ(supportedWidth({line(900), line(900), line(900)}, 1000), std::nullopt); // over 85 %
    EXPECT_EQ(referenceWidth({}, 1000, std::nullopt), 0);
    EXPECT_EQ(referenceWidth({line(300), line(100)}, 1000, 250.0), 300);
    EXPECT_EQ(referenceWidth({line(300)}, 1000, 600.0), 600);
}

TEST(ReadingLayoutTest, ChunksFromTheBottom) {
    EXPECT_TRUE(chunksFromBottom({}, 6, 14).isEmpty());
    // Ten lines 20 tall, 30 apart (no break), then a break, then ten more.
    QList<QRectF> lines;
    for (int k = 0; k < 10; ++k)
        lines.append(QRectF(0, 30 * k, 100, 20));
    EXPECT_EQ(chunksFromBottom(lines, 6, 14), QList<QList<int>>({{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}));
    QList<QRectF> spaced;
    for (int k = 0; k < 20; ++k)
        spaced.append(QRectF(0, 40 * k, 100, 20)); // a 20 px gap above each: a break
    const auto chunks = chunksFromBottom(spaced, 6, 8);
    ASSERT_EQ(chunks.size(), 3);
    EXPECT_EQ(chunks[0], QList<int>({14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(chunks[1], QList<int>({6, 7, 8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(chunks[2], QList<int>({0, 1, 2, 3, 4, 5})); // the top may be short
    // Fewer than six lines below the only break: one chunk.
    QList<QRectF> late = lines;
    late.append(QRectF(0, 400, 100, 20));
    EXPECT_EQ(chunksFromBottom(late, 6, 14).size(), 1);
}

TEST(ReadingLayoutTest, TuningPresets) {
    EXPECT_EQ(ReadingTuning::watch().maxGapLineHeights, 2.0);
    EXPECT_FALSE(ReadingTuning::watch().splitGapLines);
    EXPECT_EQ(ReadingTuning::capture().minEmRatio, 0.7);
    EXPECT_TRUE(ReadingTuning::capture().inkCorrected);
}

} // namespace
