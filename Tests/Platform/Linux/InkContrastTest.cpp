#include <QColor>
#include <QImage>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include "Platform/Linux/InkContrast.h"
#include "Support/GreyBytes.h"

namespace {

using namespace Platform::Linux;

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

TEST(InkContrastTest, StrokesOfTallTextStayInkAndGapsOfPageStayBackground) {
    // A line crop enlarged for reading: a heading 110 rows high whose
    // strokes are 16 wide (each larger than a small bubble), then a gap of
    // page 16 wide between a dark bubble and an avatar.
    QImage image(900, 200, QImage::Format_ARGB32);
    image.fill(QColor(250, 250, 250));
    QPainter painter(&image);
    for (int x = 40; x < 400; x += 40)
        painter.fillRect(QRect(x, 45, 16, 110), QColor(20, 20, 20));
    // The crop cuts through the bubble and the avatar: the gap is a strip
    // of its own, not joined to the page around.
    painter.fillRect(QRect(420, 0, 300, 200), QColor(30, 30, 30));
    painter.fillRect(QRect(736, 0, 60, 200), QColor(90, 110, 160));
    painter.end();

    const QSize size = image.size();
    const auto out = InkContrast::prepared(greyOf(image), size);
    ASSERT_TRUE(out);
    EXPECT_LT(at(*out, size, 48, 100), 60) << "a tall stroke is ink, not background";
    EXPECT_EQ(at(*out, size, 28, 100), 255);
    for (const int x : {722, 728, 733})
        EXPECT_GE(at(*out, size, x, 90), 250) << "the page between bubble and avatar, at x " << x;
}

TEST(InkContrastTest, PicturesAreNotInk) {
    // A 72-pixel avatar (a shaded photograph-like disc) beside a line of
    // strokes on a page, as a chat at 2x shows it: measured, its rim would
    // be a hollow square read as a glyph.
    QImage image(400, 140, QImage::Format_ARGB32);
    image.fill(QColor(237, 237, 237));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient shade(QPointF(56, 70), 50);
    shade.setColorAt(0, QColor(230, 200, 160));
    shade.setColorAt(1, QColor(60, 40, 90));
    painter.setPen(Qt::NoPen);
    painter.setBrush(shade);
    painter.drawEllipse(QRectF(20, 34, 72, 72));
    drawStrokes(painter, QRect(120, 55, 200, 30), QColor(25, 25, 25));
    painter.end();

    const QSize size = image.size();
    const auto out = InkContrast::prepared(greyOf(image), size);
    ASSERT_TRUE(out);
    int avatarInk = 0;
    for (int y = 30; y < 110; ++y)
        for (int x = 16; x < 96; ++x)
            if (at(*out, size, x, y) < 200) ++avatarInk;
    EXPECT_EQ(avatarInk, 0) << "the avatar reads as ink";
    EXPECT_LT(at(*out, size, 131, 70), 120) << "the text beside it stays ink";
}

TEST(InkContrastTest, FaintTextEnlargedAloneIsNoPicture) {
    // A crop of one placeholder line (grey 210 in a 248 field) enlarged
    // three times for reading: its edges are all soft, so no row looks like
    // text to the sharp-edge measure, yet its wide glyphs (bowls 24 pixels
    // and more across) are text, not pictures.
    QImage small(120, 24, QImage::Format_ARGB32);
    small.fill(QColor(248, 248, 248));
    QPainter painter(&small);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(210, 210, 210), 1.6));
    for (int k = 0; k < 6; ++k)
        painter.drawEllipse(QRectF(10 + 16 * k, 7, 10, 11));
    painter.end();
    const QImage image = small.scaled(small.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);

    const QSize size = image.size();
    const auto out = InkContrast::prepared(greyOf(image), size);
    ASSERT_TRUE(out);
    int ink = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            if (at(*out, size, x, y) < 220) ++ink;
    // Six rings about 30 pixels across with strokes about 5 wide.
    EXPECT_GT(ink, 6 * 250) << "the glyphs were taken for pictures";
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

TEST(InkContrastTest, LineHeightIsTheUsualRunOfRowsTextCrosses) {
    QImage image(300, 200, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Three lines 18 rows high, dark on light and light on dark, and one 30
    // (a heading): the usual is 18. Each "line" is a row of strokes.
    const auto line = [&](int top, int height, const QColor& ink) {
        for (int x = 20; x < 220; x += 6)
            painter.fillRect(QRect(x, top, 3, height), ink);
    };
    line(10, 18, Qt::black);
    painter.fillRect(QRect(10, 45, 250, 30), Qt::black);
    line(50, 18, Qt::white);
    line(90, 18, Qt::black);
    line(140, 30, Qt::black);
    // A bubble and an avatar beside it are not text.
    painter.fillRect(QRect(20, 180, 100, 15), QColor(149, 236, 105));
    painter.fillRect(QRect(130, 180, 15, 15), QColor(90, 110, 160));
    painter.end();
    EXPECT_EQ(InkContrast::lineHeight(greyOf(image), image.size()), 18);

    QImage blank(50, 50, QImage::Format_ARGB32);
    blank.fill(Qt::white);
    EXPECT_FALSE(InkContrast::lineHeight(greyOf(blank), blank.size()));
    EXPECT_FALSE(InkContrast::lineHeight({}, QSize(4, 4)));
}

} // namespace
