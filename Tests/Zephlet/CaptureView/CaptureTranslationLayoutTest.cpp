/*
 * Checks how a translated capture is laid out over the original picture: text sizes and boldness
 * measured from the segments, the rectangle that hides the old text, and the baked image. Inputs
 * are synthetic, mostly white images with black bars or thin ink at known pixels, so the expected
 * ratios and rectangles can be worked out by hand. Frames and covers are in points and images in
 * pixels, with the scale joining the two. Each stage is called on its own with made-up input.
 */
#include "Zephlet/CaptureView/CaptureTranslationLayout.h"

#include <QColorSpace>
#include <QPainter>

#include <gtest/gtest.h>

#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/Painting/PaintLayout.h"

namespace {

using CaptureTranslationLayout::Weighted;

const SegmentColors kBlackOnWhite{{255, 255, 255}, {0, 0, 0}};

Segment segment(const QString& id, const QString& text, const QRectF& frame, double lineHeight,
                std::optional<SegmentColors> colors = std::nullopt) {
    Segment s;
    s.id = id;
    s.text = text;
    s.frame = frame;
    s.lineHeight = lineHeight;
    s.confident = true;
    s.colors = colors;
    return s;
}

QImage white(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

TEST(CaptureTranslationLayoutTest, WeightedMedian) {
    // The values are taken in ascending order until half the total weight is reached. For {30, 3}
    // and {10, 1} half is 2: 10 brings 1, 30 brings 4, so 30 is the median. With no weight at all
    // there is none.
    EXPECT_FALSE(CaptureTranslationLayout::weightedMedian({}));
    EXPECT_FALSE(CaptureTranslationLayout::weightedMedian({{12, 0}, {14, 0}}));
    EXPECT_EQ(CaptureTranslationLayout::weightedMedian({{40, 1}, {20, 1}, {21, 1}}), 21.0);
    EXPECT_EQ(CaptureTranslationLayout::weightedMedian({{30, 1}, {10, 1}}), 10.0) << "half the weight reached";
    EXPECT_EQ(CaptureTranslationLayout::weightedMedian({{30, 3}, {10, 1}}), 30.0);
}

TEST(CaptureTranslationLayoutTest, TypographySizes) {
    // A line's size estimate is 0.9 times its line height.
    const auto line = [](const QString& id, double size, int characters = 4) {
        // Dividing by 0.9 here makes the estimate come out as the size asked for. The character
        // count gives the line its weight, so 40 characters of body text outweigh three
        // one-character headings and hold the median at 20.
        return segment(id, QString(characters, QLatin1Char('x')), QRectF(0, 0, 200, size / 0.9), size / 0.9);
    };
    struct Case {
        const char* what;
        QList<Segment> segments;
        QHash<QString, double> sizes;
    };
    // Steps are taken between neighbours in size: 30 to 33 is 10 % and 33 to 36 about 9 %, so all
    // three join although 30 to 36 is 20 %; 30 to 34 is 13 % and splits.
    const QList<Case> cases = {
        {"nothing to measure", {}, {}},
        {"near the median: the common size; far from it: its own",
         {line("a", 20), line("b", 21), line("c", 40)},
         {{"a", 21}, {"b", 21}, {"c", 40}}},
        {"steps of at most 12 % make one group, set in its middle size",
         {line("body", 20, 40), line("h1", 30, 1), line("h2", 33, 1), line("h3", 36, 1)},
         {{"body", 20}, {"h1", 33}, {"h2", 33}, {"h3", 33}}},
        {"a larger step makes two groups",
         {line("body", 20, 40), line("h1", 30, 1), line("h2", 34, 1)},
         {{"body", 20}, {"h1", 30}, {"h2", 34}}},
        {"the common size is rounded to half a point", {line("a", 17.2)}, {{"a", 17}}},
        {"sizes stay within 10 ... 48", {line("tiny", 6, 1), line("huge", 70, 1)}, {{"tiny", 10}, {"huge", 48}}},
    };
    const QImage image = white(400, 300);
    for (const Case& c : cases) {
        const PaintTypography t = CaptureTranslationLayout::typography(c.segments, image, 1);
        EXPECT_EQ(t.sizes, c.sizes) << c.what;
        EXPECT_TRUE(t.bold.isEmpty()) << c.what;
    }
}

// A segment at (2, 2) points, 40 wide and `lineHeight` tall, drawn at scale
// 5 as black bars `stroke` pixels wide on white: every stroke is `stroke`
// pixels, so the ratio is stroke / (5 x lineHeight).
struct Bars {
    QImage image;
    Segment segment;
};
// The frame spans pixels 10 to 210 and the bars start at 12, 36 and so on to 180, so with a stroke
// of up to 20 all eight lie inside it with white between them. Their tops at 10 match the frame's
// 2 points at scale 5.
Bars bars(const QString& text, double lineHeight, int stroke, int count = 8) {
    const double scale = 5;
    Bars out{white(260, int(lineHeight * scale) + 40),
             segment("s", text, QRectF(2, 2, 40, lineHeight), lineHeight, kBlackOnWhite)};
    QPainter painter(&out.image);
    for (int k = 0; k < count; ++k)
        painter.fillRect(QRect(12 + k * 24, 10, stroke, int(lineHeight * scale)), Qt::black);
    return out;
}

TEST(CaptureTranslationLayoutTest, BoldThresholds) {
    const QString latin = QStringLiteral("Bold heading");
    const QString chinese = QStringLiteral("粗体标题");
    struct Case {
        const char* what;
        QString text;
        double lineHeight;
        int stroke;
        bool bold;
    };
    // The thresholds themselves count as bold: 12 / (5 x 20) is 0.12 for Latin, 10 / 100 is 0.10
    // for Chinese. At 13 points the ratios are 9 / 65 and 8 / 65, on either side of 0.129.
    const QList<Case> cases = {
        {"20 pt Latin at 0.12", latin, 20, 12, true},
        {"20 pt Latin at 0.11", latin, 20, 11, false},
        {"20 pt Chinese at 0.10", chinese, 20, 10, true},
        {"20 pt Chinese at 0.09", chinese, 20, 9, false},
        // Under 14 points strokes need 0.12 x 14 / 13 = 0.129.
        {"13 pt Latin at 0.138", latin, 13, 9, true},
        {"13 pt Latin at 0.123", latin, 13, 8, false},
        {"no letters counts as Latin", QStringLiteral("1234"), 20, 11, false},
    };
    for (const Case& c : cases) {
        const Bars b = bars(c.text, c.lineHeight, c.stroke);
        const auto ratio = CaptureTranslationLayout::strokeRatio(b.segment, b.image, 5);
        ASSERT_TRUE(ratio) << c.what;
        EXPECT_DOUBLE_EQ(*ratio, c.stroke / (5 * c.lineHeight)) << c.what;
        EXPECT_EQ(CaptureTranslationLayout::isBold(b.segment, b.image, 5), c.bold) << c.what;
    }

    // Nothing to measure: no stroke ratio, never bold.
    Bars b = bars(latin, 20, 20);
    Segment noColors = b.segment;
    noColors.colors.reset();
    Segment noHeight = b.segment;
    noHeight.lineHeight = 0;
    Segment faint = b.segment;
    faint.colors = SegmentColors{{255, 255, 255}, {236, 236, 236}};
    for (const Segment& s : {noColors, noHeight, faint}) {
        EXPECT_FALSE(CaptureTranslationLayout::strokeRatio(s, b.image, 5));
        EXPECT_FALSE(CaptureTranslationLayout::isBold(s, b.image, 5));
    }
    // Seven strokes in all are too few; eight are enough.
    QImage seven = white(100, 100);
    // One bar is crossed once by each pixel row, so its height is the number of strokes: 7 rows
    // here, and the row added at 27 makes the eighth.
    QPainter(&seven).fillRect(QRect(20, 20, 12, 7), Qt::black);
    const Segment short7 = segment("s", latin, QRectF(10, 20, 40, 7), 7, kBlackOnWhite);
    EXPECT_FALSE(CaptureTranslationLayout::strokeRatio(short7, seven, 1));
    QPainter(&seven).fillRect(QRect(20, 27, 12, 1), Qt::black);
    const Segment short8 = segment("s", latin, QRectF(10, 20, 40, 8), 8, kBlackOnWhite);
    EXPECT_TRUE(CaptureTranslationLayout::strokeRatio(short8, seven, 1));

    const PaintTypography t =
        CaptureTranslationLayout::typography({bars(latin, 20, 12).segment}, bars(latin, 20, 12).image, 5);
    EXPECT_EQ(t.bold, QSet<QString>{"s"});
}

class CaptureCoverTest : public SimTest {
protected:
    // A block over rows 50-70 (points, scale 1) whose member's line height
    // is 20: beyond its one-pixel margin it may grow 4 rows either way.
    PaintBlock block() const {
        PaintBlock b;
        // The id joins the ids of both members() segments, so neither counts as another segment in
        // the block's way.
        b.id = QStringLiteral("a") + PaintLayout::idSeparator + QStringLiteral("b");
        b.rect = QRectF(20, 50, 100, 20);
        b.colors = kBlackOnWhite;
        return b;
    }
    QList<Segment> members() const {
        return {segment("a", "first", QRectF(20, 50, 100, 10), 20),
                segment("b", "second", QRectF(20, 60, 100, 10), 10)};
    }
    // Three pixels of ink on each of the rows.
    void descender(QImage& image, int from, int to) {
        QPainter painter(&image);
        for (int y = from; y < to; ++y)
            painter.fillRect(QRect(40, y, 3, 1), Qt::black);
    }
};

TEST_F(CaptureCoverTest, ACoverGrowsOverInkWithinItsLimits) {
    const QRectF base(19, 49, 102, 22);
    struct Case {
        const char* what;
        std::function<void(QImage&, QList<Segment>&)> setUp;
        int height;
        QRectF cover;
    };
    // A cover that grows ends one pixel beyond the last row it took. Downwards it takes rows 71 to
    // 74 and ends at 75 + 1 = 76, and 76 - 49 = 27. With "c" starting at 73 it takes 71 and 72 and
    // ends at 74, 25 high.
    const QList<Case> cases = {
        {"no ink around: the block and its margin", [](QImage&, QList<Segment>&) {}, 200, base},
        {"descenders: at most 4 rows down", [this](QImage& i, QList<Segment>&) { descender(i, 71, 90); }, 200,
         QRectF(19, 49, 102, 27)},
        {"ascenders: at most 4 rows up", [this](QImage& i, QList<Segment>&) { descender(i, 30, 49); }, 200,
         QRectF(19, 44, 102, 27)},
        {"never into another segment's row",
         [this](QImage& i, QList<Segment>& s) {
             descender(i, 71, 90);
             s.append(segment("c", "below", QRectF(60, 73, 30, 10), 10));
         },
         200, QRectF(19, 49, 102, 25)},
        {"a row 30 % ink stops the growth",
         [this](QImage& i, QList<Segment>&) {
             descender(i, 71, 90);
             // 31 of the cover's 102 pixels are 30.4 %, and 30 in the next case 29.4 %; the
             // descender's three pixels lie inside the bar and add nothing. Row 71 is taken, so
             // the cover ends at 72 + 1 = 73.
             QPainter(&i).fillRect(QRect(19, 72, 31, 1), Qt::black);
         },
         200, QRectF(19, 49, 102, 24)},
        {"a row just under 30 % ink does not",
         [this](QImage& i, QList<Segment>&) {
             descender(i, 71, 90);
             QPainter(&i).fillRect(QRect(19, 72, 30, 1), Qt::black);
         },
         200, QRectF(19, 49, 102, 27)},
        {"never beyond the image", [this](QImage& i, QList<Segment>&) { descender(i, 71, 73); }, 73,
         QRectF(19, 49, 102, 25)},
    };
    for (const Case& c : cases) {
        QImage image = white(200, c.height);
        QList<Segment> segments = members();
        c.setUp(image, segments);
        EXPECT_EQ(CaptureTranslationLayout::coverRect(block(), segments, image, 1), c.cover) << c.what;
    }

    // Without a background colour the cover is the block and its margin.
    QImage image = white(200, 200);
    // The same ink made the cover grow above, so only the missing colours can hold it back here.
    descender(image, 71, 90);
    PaintBlock plain = block();
    plain.colors.reset();
    EXPECT_EQ(CaptureTranslationLayout::coverRect(plain, members(), image, 1), base);
    // At scale 2 the margin is half a point and the limit 8 pixel rows.
    EXPECT_EQ(CaptureTranslationLayout::coverRect(block(), members(), white(400, 400), 2), QRectF(19.5, 49.5, 101, 21));
    QImage twice = white(400, 400);
    // The cover first ends at pixel 141, takes 8 rows to 149 and one more to 150, which is 75
    // points: 75 - 49.5 = 25.5.
    descender(twice, 141, 180);
    EXPECT_EQ(CaptureTranslationLayout::coverRect(block(), members(), twice, 2), QRectF(19.5, 49.5, 101, 25.5));
}

TEST_F(CaptureCoverTest, RenderBakesCoversIntoACopy) {
    QImage capture(300, 200, QImage::Format_RGB32);
    capture.fill(QColor(30, 60, 90));
    // Another colour under the corner of the later cover, so that (20, 40) shows whether the
    // capture was painted on.
    QPainter(&capture).fillRect(QRect(10, 10, 50, 50), QColor(200, 100, 0));

    const auto plain = CaptureTranslationLayout::render(capture, 2, {}, {});
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->format(), QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(plain->colorSpace(), QColorSpace(QColorSpace::SRgb));
    QImage expected = capture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    expected.setColorSpace(QColorSpace(QColorSpace::SRgb));
    EXPECT_EQ(*plain, expected);

    // One block at scale 2: its cover (points) is filled in its colour.
    PaintBlock b = block();
    b.colors = SegmentColors{{250, 250, 250}, {0, 0, 0}};
    // The second block has no cover of its own. The cover is pixels 20 to 79 across and 40 to 119
    // down, so the two points checked are its first and last pixels and x = 81 is just outside.
    const auto baked = CaptureTranslationLayout::render(capture, 2, {b, b}, {QRectF(10, 20, 30, 40)});
    ASSERT_TRUE(baked);
    EXPECT_EQ(baked->pixelColor(20, 40), QColor(250, 250, 250));
    EXPECT_EQ(baked->pixelColor(79, 119), QColor(250, 250, 250));
    EXPECT_EQ(baked->pixelColor(81, 40), QColor(30, 60, 90)) << "outside the cover";
    EXPECT_EQ(capture.pixelColor(20, 40), QColor(200, 100, 0)) << "the capture itself is untouched";
    EXPECT_FALSE(CaptureTranslationLayout::render(QImage(), 2, {}, {}));
}

TEST_F(CaptureCoverTest, BlocksCoverTheTranslatedSegmentsOnly) {
    QImage image = white(400, 300);
    const Segment a = segment("a", "Good morning everyone", QRectF(20, 20, 200, 20), 20, kBlackOnWhite);
    const Segment b = segment("b", "Untranslated line here", QRectF(20, 120, 200, 20), 20, kBlackOnWhite);
    // Only "a" has an entry in the translations, so "b" yields no block at all; its measured size
    // of 18 is the most the fitted text may take.
    const QList<PaintBlock> out = CaptureTranslationLayout::blocks(
        {a, b}, {{"a", QStringLiteral("Buenos días a todos")}}, PaintTypography{{{"a", 18}}, {}}, image, 1);
    ASSERT_EQ(out.size(), 1);
    EXPECT_EQ(out[0].id, "a");
    EXPECT_GT(out[0].fontSize, 12) << "the measured size, fitted to the font";
    EXPECT_LE(out[0].fontSize, 18);
    EXPECT_EQ(out[0].rect.topLeft(), QPointF(20, 20));
}

} // namespace
