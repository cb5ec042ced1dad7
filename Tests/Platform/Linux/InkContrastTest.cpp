#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "Platform/Linux/InkContrast.h"

namespace {

using namespace Platform::Linux;

// Grey bytes of an image, as the engine hands them over.
std::vector<std::uint8_t> greyOf(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    std::vector<std::uint8_t> out(std::size_t(grey.width()) * grey.height());
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), out.data() + std::size_t(y) * grey.width());
    return out;
}

std::uint8_t at(const std::vector<std::uint8_t>& grey, QSize size, int x, int y) {
    return grey[std::size_t(y) * size.width() + x];
}

// "Strokes": three bars 2 pixels wide and 14 high, the shape of screen
// text, inside `area`.
void drawStrokes(QPainter& painter, const QRect& area, const QColor& ink) {
    for (int k = 0; k < 3; ++k)
        painter.fillRect(QRect(area.left() + 10 + 8 * k, area.top() + 8, 2, 14), ink);
}

TEST(InkContrastTest, TextOfEitherPolarityComesOutDarkOnWhite) {
    struct Case {
        const char* what;
        QColor page;
        QColor bubble;
        QColor ink;
    };
    const QList<Case> cases = {
        {"dark on a light page", QColor(237, 237, 237), QColor(255, 255, 255), QColor(25, 25, 25)},
        {"light on a dark bubble", QColor(17, 17, 17), QColor(51, 51, 51), QColor(230, 230, 230)},
        {"dark on a green bubble in a dark window", QColor(17, 17, 17), QColor(60, 190, 110), QColor(20, 20, 20)},
        {"grey time stamp", QColor(237, 237, 237), QColor(237, 237, 237), QColor(150, 150, 150)},
    };
    for (const Case& c : cases) {
        QImage image(320, 120, QImage::Format_ARGB32);
        image.fill(c.page);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(c.bubble);
        const QRect bubble(40, 30, 200, 40);
        painter.drawRoundedRect(bubble, 8, 8);
        drawStrokes(painter, bubble, c.ink);
        painter.end();

        const QSize size = image.size();
        const auto out = InkContrast::prepared(greyOf(image), size);
        ASSERT_TRUE(out) << c.what;
        // Stroke pixels are dark; the page, the bubble and the bubble's
        // rounded edge are white.
        EXPECT_LT(at(*out, size, 51, 45), 120) << c.what;
        EXPECT_EQ(at(*out, size, 10, 10), 255) << c.what;
        EXPECT_EQ(at(*out, size, 150, 50), 255) << c.what;
        int edgeInk = 0;
        for (int x = 30; x < 250; ++x)
            for (const int y : {29, 30, 31, 69, 70})
                if (at(*out, size, x, y) < 200) ++edgeInk;
        EXPECT_EQ(edgeInk, 0) << c.what << ": a bubble's edge reads as a line";
    }
}

TEST(InkContrastTest, AnImageWithoutFlatBackgroundsIsLeftAlone) {
    QImage noise(200, 100, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x) {
            const int v = int(random.bounded(256));
            noise.setPixel(x, y, qRgb(v, v, v));
        }
    EXPECT_FALSE(InkContrast::prepared(greyOf(noise), noise.size()));
    EXPECT_FALSE(InkContrast::prepared({}, QSize(10, 10))) << "fewer bytes than pixels";
    EXPECT_FALSE(InkContrast::prepared({}, QSize()));
}

TEST(InkContrastTest, LineHeightIsTheUsualRunOfInkedRows) {
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Three lines 18 rows high, one 30 (a heading): the usual is 18.
    for (const int top : {10, 50, 90})
        painter.fillRect(QRect(20, top, 200, 18), Qt::black);
    painter.fillRect(QRect(20, 140, 200, 30), Qt::black);
    // A stray dot is not a line.
    painter.fillRect(QRect(250, 190, 1, 1), Qt::black);
    painter.end();
    const auto grey = greyOf(image);
    EXPECT_EQ(InkContrast::lineHeight(grey, image.size()), 18);

    QImage blank(50, 50, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    EXPECT_FALSE(InkContrast::lineHeight(greyOf(blank), blank.size()));
}

} // namespace
