/*
 * Checks measurements of ink and colour around text lines, using pages on which plain rectangles
 * stand in for words, full stops and backgrounds, so that expected edges follow from the drawn
 * coordinates. page makes the sheet and block paints on it; each test draws its own. Line
 * rectangles are in pixels from the top left, except for onOtherBackground, which takes normalised
 * boxes measured from the bottom left. Many of the measures answer with an empty optional when
 * there is nothing to report.
 */
#include "Zephlet/Reading/InkMeasures.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

using namespace ReadingLayout;

QImage page(int w, int h, QColor background = Qt::white) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(background);
    return image;
}

// The painter ends with the function, so the image is ready to be measured on return.
void block(QImage& image, const QRect& r, QColor color = Qt::black) {
    QPainter p(&image);
    p.fillRect(r, color);
}

TEST(InkMeasuresTest, ColourDistance) {
    EXPECT_EQ(colorDistance({}, {255, 255, 255}), 0);
    // The distance is the sum of the absolute channel differences: 3 * 255 = 765.
    EXPECT_EQ(colorDistance({0, 0, 0}, {255, 255, 255}), 765);
    EXPECT_EQ(colorDistance({10, 20}, {0, 0, 0}), 30); // only the channels both have
}

TEST(InkMeasuresTest, APlainAreaHasNoInkAndNoColours) {
    // Light grey instead of white: ink is what differs from its surroundings, not whatever is
    // darker than white.
    const QImage image = page(200, 60, QColor(240, 240, 240));
    const QRectF line(20, 10, 160, 30);
    EXPECT_EQ(inkRows(image, line), std::nullopt);
    EXPECT_EQ(inkPieces(image, line, 5), std::nullopt);
    EXPECT_EQ(lastInk(image, line, 100), std::nullopt);
    EXPECT_EQ(colors(image, line), std::nullopt);
}

TEST(InkMeasuresTest, InkRowsAndPieces) {
    QImage image = page(300, 60);
    block(image, QRect(20, 15, 60, 20));  // "word"
    block(image, QRect(100, 15, 60, 20)); // 20 blank columns later
    const QRectF line(10, 5, 200, 40);
    // Only the vertical range shrinks, to the inked rows 15 to 34; left edge and width stay those
    // of the line.
    EXPECT_EQ(inkRows(image, line), QRectF(10, 15, 200, 20));
    // Ranges exclude their end, so 20 + 60 gives 80. The gap from 80 to 100 is exactly 20 columns:
    // a minimum of 20 still splits there, while 21 joins both words.
    EXPECT_EQ(inkPieces(image, line, 20), QList<XRange>({{20, 80}, {100, 160}}));
    EXPECT_EQ(inkPieces(image, line, 21), std::nullopt); // one piece only
    EXPECT_EQ(inkPieces(image, line, 0), std::nullopt);
}

TEST(InkMeasuresTest, InkExtentGrowsAcrossSmallGapsOnly) {
    QImage image = page(400, 40);
    block(image, QRect(100, 10, 10, 20)); // the line's own ink, mostly
    block(image, QRect(190, 10, 10, 20)); // background between
    block(image, QRect(210, 10, 20, 20)); // 10 columns right of it
    block(image, QRect(60, 10, 20, 20));  // 20 columns left of it
    // The line spans 100 to 200. On the right, ink resumes at 210 after 10 columns; on the left,
    // it ends at 80, 20 columns away. A gap equal to the limit is still crossed, so 10 reaches 230
    // and 20 also reaches 60. The 80 blank columns inside the line do not cut it.
    const QRectF line(100, 5, 100, 30);
    EXPECT_EQ(inkExtent(image, line, {0, 400}, 10), XRange({100, 230}));
    EXPECT_EQ(inkExtent(image, line, {0, 400}, 20), XRange({60, 230}));
    EXPECT_EQ(inkExtent(image, line, {0, 400}, 5), XRange({100, 200}));
    // A band that cannot be read gives the line's own range.
    EXPECT_EQ(inkExtent(image, line, {500, 600}, 10), XRange({100, 200}));
}

TEST(InkMeasuresTest, LastInkFindsADroppedFullStop) {
    QImage image = page(300, 60);
    block(image, QRect(20, 10, 150, 20)); // the text
    block(image, QRect(175, 25, 4, 4));   // a full stop after a gap
    const QRectF line(20, 8, 160, 24);
    const auto blob = lastInk(image, line, 170);
    ASSERT_TRUE(blob);
    EXPECT_EQ(blob->width, 4);
    EXPECT_EQ(blob->height, 4);
    // The middle is taken between the outer edges: (17 + 21) / 2 = 19.
    EXPECT_EQ(blob->center, 19);                                         // rows 17...20 below the line's top
    EXPECT_EQ(lastInk(image, QRectF(20, 8, 160, 5), 170), std::nullopt); // lower than 6 pixels
    // The window's only ink is the blob: no text left of it.
    QImage alone = page(300, 60);
    block(alone, QRect(175, 25, 4, 4));
    EXPECT_EQ(lastInk(alone, line, 170), std::nullopt);
}

TEST(InkMeasuresTest, BackgroundTextAndGapColours) {
    QImage image = page(200, 100, QColor(30, 40, 200));
    block(image, QRect(20, 20, 100, 20), QColor(250, 250, 0));
    const QRectF line(20, 20, 100, 20);
    // The block fills the line rectangle exactly, so this colour can only come from outside it.
    // The next call covers the whole image and leaves no surroundings to sample.
    EXPECT_EQ(backgroundColor(image, line, 2, 3), Color({30, 40, 200}));
    EXPECT_EQ(backgroundColor(image, QRectF(0, 0, 200, 100), 2, 3), std::nullopt);
    // The text colour fills 2000 of the 108 * 28 = 3024 pixels and still must not be taken for the
    // background, so a plain majority would not do.
    const auto c = colors(image, line.adjusted(-4, -4, 4, 4));
    ASSERT_TRUE(c);
    EXPECT_EQ(c->background, Color({30, 40, 200}));
    EXPECT_EQ(c->text, Color({250, 250, 0}));

    QImage stripes = page(200, 100);
    block(stripes, QRect(0, 40, 200, 10), QColor(200, 0, 0));
    // The red stripe fills exactly rows 40 to 49 between the two lines, which share columns 20 to
    // 109.
    EXPECT_EQ(gapColor(stripes, QRectF(10, 20, 100, 20), QRectF(20, 50, 100, 20)), Color({200, 0, 0}));
    EXPECT_EQ(gapColor(stripes, QRectF(10, 20, 100, 40), QRectF(20, 50, 100, 20)), std::nullopt);  // overlap
    EXPECT_EQ(gapColor(stripes, QRectF(10, 20, 100, 20), QRectF(109, 50, 100, 20)), std::nullopt); // 1 px common
}

TEST(InkMeasuresTest, OtherBackgroundOnlyHoldsShortPiecesApart) {
    QImage image = page(200, 100);
    block(image, QRect(100, 0, 100, 100), QColor(0, 0, 0));
    // Normalised boxes, origin bottom left: left half white, right half black.
    const ReadingText::WholeLine left{QRectF(0.1, 0.4, 0.2, 0.2), "•", {}, 1, false};
    const ReadingText::WholeLine right{QRectF(0.7, 0.4, 0.2, 0.2), "text", {}, 1, false};
    const ReadingText::WholeLine longLeft{QRectF(0.1, 0.4, 0.2, 0.2), "abc", {}, 1, false};
    // The boxes cover columns 20 to 60 and 140 to 180, one on each colour. One character counts as
    // short, three do not.
    EXPECT_TRUE(onOtherBackground(left, right, image));
    EXPECT_FALSE(onOtherBackground(longLeft, right, image));
    EXPECT_FALSE(onOtherBackground(left, left, image));
}

TEST(InkMeasuresTest, EmSize) {
    // Five characters are too few for an estimate, six are enough. A Latin letter counts as half
    // an em: 120 / (6 * 0.5) = 40, and the mixed text gives 90 / (3 + 1.5) = 20. Outer spaces do
    // not count, so 60 / 6 = 10.
    EXPECT_EQ(emSize("一二三四五", 120), std::nullopt);
    EXPECT_EQ(emSize("一二三四五六", 120), 20);
    EXPECT_EQ(emSize("abcdef", 120), 40);
    EXPECT_EQ(emSize("一二三abc", 90), 20);
    EXPECT_EQ(emSize("  한국어한국어 ", 60), 10);
}

} // namespace
