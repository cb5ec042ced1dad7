#include "Zephlet/CaptureView/AnnotationRenderer.h"

#include <QColorSpace>
#include <QPainter>

#include <gtest/gtest.h>
#include <set>

namespace {

using A = Annotation;

QImage filled(int w, int h, QColor colour) {
    QImage image(w, h, QImage::Format_RGB32);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    image.fill(colour);
    return image;
}

bool reddish(QRgb p) { return qRed(p) > 200 && qGreen(p) < 120 && qBlue(p) < 120; }

TEST(AnnotationRendererTest, EmptyListGivesTheImageItself) {
    const QImage image = filled(10, 10, Qt::white);
    const auto out = AnnotationRenderer::render({}, image, 2);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->cacheKey(), image.cacheKey());
}

TEST(AnnotationRendererTest, PointSizesBecomePixelsAtTheScale) {
    // 100 x 100 points at scale 2; a medium (4-point) outline is 8 pixels
    // wide, centred on the edge at x = 20 points = 40 pixels.
    const QImage image = filled(200, 200, Qt::white);
    const A rectangle{A::Rectangle{{20, 30, 60, 50}}, AnnotationColor::red, AnnotationSize::medium};
    const auto out = AnnotationRenderer::render({rectangle}, image, 2);
    ASSERT_TRUE(out);
    int run = 0;
    for (int x = 0; x < 100; ++x)
        if (reddish(out->pixel(x, 100))) ++run;
    EXPECT_EQ(run, 8);
    EXPECT_TRUE(reddish(out->pixel(36, 100)));
    EXPECT_TRUE(reddish(out->pixel(43, 100)));
    // y up: the rectangle's bottom edge at 30 points is 140 pixels from the
    // top of the image.
    EXPECT_TRUE(reddish(out->pixel(100, 140)));
    EXPECT_FALSE(reddish(out->pixel(100, 60)));
    EXPECT_TRUE(reddish(out->pixel(100, 200 - 160)));
    EXPECT_EQ(out->size(), image.size());
}

TEST(AnnotationRendererTest, MosaicCellsAreMeansOfTheirPixels) {
    // A horizontal ramp; a 25-point mosaic with the medium block (10) has
    // three columns, each the rounded mean of the pixels beneath it.
    QImage image(50, 20, QImage::Format_RGB32);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 50; ++x)
            image.setPixel(x, y, qRgb(x * 5, 0, 0));
    const A mosaic{A::Mosaic{{0, 0, 25, 20}}, AnnotationColor::red, AnnotationSize::medium};
    const auto out = AnnotationRenderer::render({mosaic}, image, 1);
    ASSERT_TRUE(out);
    std::set<int> reds;
    for (int x = 0; x < 25; ++x)
        reds.insert(qRed(out->pixel(x, 5)));
    EXPECT_EQ(reds, (std::set<int>{20, 63, 103})); // x 0-8, 9-16, 17-24; halves round up
    for (int x = 25; x < 50; ++x)
        ASSERT_EQ(qRed(out->pixel(x, 5)), x * 5) << "outside the area, x " << x;
    // Two rows of cells, each a sharp block: the ramp's rows were equal.
    EXPECT_EQ(out->pixel(3, 0), out->pixel(3, 19));
}

TEST(AnnotationRendererTest, MosaicPixelatesOnlyWhatWasDrawnBeforeIt) {
    const QImage image = filled(100, 100, Qt::white);
    const A arrow{A::Arrow{{5, 50}, {95, 50}}, AnnotationColor::black, AnnotationSize::large};
    const A mosaic{A::Mosaic{{0, 0, 100, 100}}, AnnotationColor::red, AnnotationSize::large};
    const auto before = AnnotationRenderer::render({arrow, mosaic}, image, 1);
    const auto after = AnnotationRenderer::render({mosaic, arrow}, image, 1);
    ASSERT_TRUE(before && after);
    const QRgb onShaft = before->pixel(40, 50);
    EXPECT_GT(qRed(onShaft), 60); // the black line is averaged with the white around it
    EXPECT_LT(qRed(onShaft), 250);
    EXPECT_EQ(qRed(after->pixel(40, 50)), 0);
    EXPECT_EQ(qRed(after->pixel(40, 10)), 255); // the white capture's cells stay white
}

TEST(AnnotationRendererTest, MosaicIsClippedToTheImage) {
    const QImage image = filled(40, 40, Qt::white);
    const A outside{A::Mosaic{{50, 50, 20, 20}}, AnnotationColor::red, AnnotationSize::small};
    const auto untouched = AnnotationRenderer::render({outside}, image, 1);
    ASSERT_TRUE(untouched);
    EXPECT_EQ(untouched->convertToFormat(QImage::Format_RGB32), image);
    EXPECT_FALSE(AnnotationRenderer::pixelated(image, {50, 50, 20, 20}, {40, 40}, 6));
    EXPECT_FALSE(AnnotationRenderer::pixelated(image, {0, 0, 20, 20}, {40, 40}, 0));
    const auto cells = AnnotationRenderer::pixelated(image, {30, 30, 20, 20}, {40, 40}, 6);
    ASSERT_TRUE(cells);
    EXPECT_EQ(cells->size(), QSize(4, 4)); // counted in points of the area asked for
}

TEST(AnnotationRendererTest, TextHangsFromItsTopLeftCorner) {
    const QImage image = filled(200, 100, Qt::white);
    const A text{A::Text{QStringLiteral("Hi"), {20, 80}, 150}, AnnotationColor::black, AnnotationSize::medium};
    const auto out = AnnotationRenderer::render({text}, image, 1);
    ASSERT_TRUE(out);
    const double height =
        AnnotationRenderer::textHeight(QStringLiteral("Hi"), AnnotationRenderer::textFont(AnnotationSize::medium), 150);
    int top = 100, bottom = -1, left = 200;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            if (qRed(out->pixel(x, y)) < 128) {
                top = std::min(top, y);
                bottom = std::max(bottom, y);
                left = std::min(left, x);
            }
    ASSERT_GE(bottom, 0) << "no ink";
    EXPECT_GE(top, 20); // 100 - 80: nothing above the corner
    EXPECT_LE(bottom, 20 + height);
    EXPECT_GE(left, 20);
    EXPECT_LT(left, 26);
}

TEST(AnnotationRendererTest, PenPathRunsThroughMidpoints) {
    EXPECT_TRUE(AnnotationRenderer::penPath({}).isEmpty());
    const QPainterPath two = AnnotationRenderer::penPath({{0, 0}, {10, 0}});
    EXPECT_EQ(two.currentPosition(), QPointF(10, 0));
    EXPECT_TRUE(two.pointAtPercent(0.5).y() == 0);
    EXPECT_EQ(two.boundingRect(), QRectF(0, 0, 10, 0));
}

} // namespace
