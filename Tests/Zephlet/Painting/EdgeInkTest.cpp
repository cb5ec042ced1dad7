#include "Zephlet/Painting/EdgeInk.h"

#include <QImage>
#include <QPainter>

#include <cmath>
#include <QPainterPath>

#include <gtest/gtest.h>

namespace {

TEST(EdgeInkTest, AccentOnlyInsideTheLuminanceBand) {
    // Every grey from black to white: the accent ones lie inside the band
    // that reaches a ratio of 3 against all four backgrounds.
    int accents = 0;
    for (int v = 0; v < 256; ++v) {
        const QColor grey(v, v, v);
        const double l = EdgeInk::luminance(grey);
        const bool inBand = l >= 0.1725 && l <= 0.2463;
        // Colours right at the band's rounded edges may go either way.
        if (std::abs(l - 0.1725) < 5e-5 || std::abs(l - 0.2463) < 5e-5) continue;
        EXPECT_EQ(EdgeInk::choose(grey) == EdgeInk::accent, inBand) << v << " luminance " << l;
        accents += inBand;
    }
    EXPECT_GT(accents, 0);
    const struct {
        const char* name;
        QColor color;
        EdgeInk ink;
    } cases[] = {
        {"system blue", QColor(0, 122, 255), EdgeInk::accent},
        {"yellow, too light", QColor(255, 204, 0), EdgeInk::twoTone},
        {"navy, too dark", QColor(0, 0, 128), EdgeInk::twoTone},
        {"no colour", QColor(), EdgeInk::accent}, // counts as luminance 0.2
    };
    for (const auto& c : cases) EXPECT_EQ(EdgeInk::choose(c.color), c.ink) << c.name;
}

TEST(EdgeInkTest, TwoToneIsBlackInsideWhiteOutsideAndRestoresThePainter) {
    QImage image(60, 60, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    painter.setPen(QPen(Qt::red, 3));
    painter.setBrush(Qt::green);
    painter.setClipRect(QRect(0, 0, 59, 59));
    painter.setOpacity(1);
    const QTransform transform = painter.transform();
    QPainterPath path;
    path.addRect(QRectF(10, 10, 40, 40));
    EdgeInk(EdgeInk::twoTone).stroke(painter, path, 4, 1, Qt::blue);
    EXPECT_EQ(painter.pen().color(), QColor(Qt::red));
    EXPECT_EQ(painter.pen().widthF(), 3);
    EXPECT_EQ(painter.brush().color(), QColor(Qt::green));
    EXPECT_EQ(painter.clipBoundingRect(), QRectF(0, 0, 59, 59));
    EXPECT_EQ(painter.transform(), transform);
    painter.end();
    EXPECT_EQ(image.pixelColor(11, 30), QColor(Qt::black));  // inside the path
    EXPECT_EQ(image.pixelColor(8, 30), QColor(Qt::white));   // outside
    EXPECT_EQ(image.pixelColor(30, 30), QColor(128, 128, 128)); // the middle untouched
}

} // namespace
