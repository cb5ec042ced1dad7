/*
 * Checks image preparation on small synthetic images whose right answers can be worked out by
 * hand: unpacking to RGBA bytes, median brightness, inversion, contrast stretching, padding and
 * copying. The helpers build the inputs, and several inversion, stretching and copy checks read
 * their results back through rgbaBytes and at, so a fault in rgbaBytes shows up there too. The
 * tests share no state and can run in any order. A null image gives an empty optional, except from
 * grayStretched, which returns a null image. Where overWhite and grayStretched have nothing to
 * change they return the same pixels, confirmed by comparing constBits.
 */
#include <QColorSpace>
#include <QPainter>

#include <gtest/gtest.h>

#include "Zephlet/Reading/ImagePreparation.h"

namespace {

using namespace ReadingOCR;

// A new QImage has uninitialised pixels, so the fill is what makes the result predictable. The
// default format has an alpha channel, which lets callers pass translucent colours.
QImage filled(int w, int h, QColor color, QImage::Format format = QImage::Format_ARGB32) {
    QImage image(w, h, format);
    image.fill(color);
    return image;
}

// A 10 x 10 image whose pixel (x, y) has red x * 20, green y * 20, blue 7.
QImage gradient() {
    // The largest channel value is 9 * 20 = 180, so nothing overflows a byte, and no two pixels
    // are alike: a region that is shifted or has its axes swapped gives wrong numbers.
    QImage image(10, 10, QImage::Format_ARGB32);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x)
            image.setPixel(x, y, qRgb(x * 20, y * 20, 7));
    return image;
}

// Widens the four bytes of one pixel to int, so that an expected array can be built in braces from
// QColor::red() and the like, which return int and would not narrow to a byte there. The caller
// must pass a position inside the region.
std::array<int, 4> at(const RgbaBytes& bytes, int x, int y) {
    const std::uint8_t* p = bytes.pixel(x, y);
    return {p[0], p[1], p[2], p[3]};
}

TEST(RgbaBytesTest, RegionsAreRoundedOutwardAndClipped) {
    const QImage image = gradient();
    // An empty optional means different things in the two fields: no region asks for the whole
    // image, while no expected rectangle says that rgbaBytes must return nothing.
    struct Case {
        const char* what;
        std::optional<QRectF> region;
        std::optional<QRect> expected; // in whole pixels
    };
    // Edges are rounded outward before clipping: 2.5 to 3.5 becomes columns 2 and 3, and 3.2 to
    // 4.2 becomes rows 3 and 4, hence QRect(2, 3, 2, 2). A region from -3 to 2 loses its negative
    // part and keeps columns 0 and 1. A region starting at x = 10 shares no pixel with columns 0
    // to 9.
    const QList<Case> cases = {
        {"whole image", std::nullopt, QRect(0, 0, 10, 10)},
        {"clipped at the corner", QRectF(8, 8, 5, 5), QRect(8, 8, 2, 2)},
        {"widened to whole pixels", QRectF(2.5, 3.2, 1, 1), QRect(2, 3, 2, 2)},
        {"reaching out on the left", QRectF(-3, 0, 5, 1), QRect(0, 0, 2, 1)},
        {"wholly outside", QRectF(20, 20, 5, 5), std::nullopt},
        {"touching the right edge from outside", QRectF(10, 0, 3, 3), std::nullopt},
        {"empty", QRectF(3, 3, 0, 4), std::nullopt},
        {"not finite", QRectF(qQNaN(), 0, 2, 2), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto bytes = rgbaBytes(image, c.region);
        ASSERT_EQ(bytes.has_value(), c.expected.has_value()) << c.what;
        // The assertion above has shown that both optionals agree, so past this line the expected
        // rectangle can be dereferenced as well.
        if (!bytes) continue;
        const QRect e = *c.expected;
        EXPECT_EQ(bytes->width(), e.width()) << c.what;
        EXPECT_EQ(bytes->height(), e.height()) << c.what;
        EXPECT_EQ(bytes->size(), e.width() * e.height() * 4) << c.what;
        // Byte (y * width + x) * 4 is column x, row y of the region, from its top.
        for (int y = 0; y < e.height(); ++y)
            for (int x = 0; x < e.width(); ++x) {
                const qsizetype i = (qsizetype(y) * e.width() + x) * 4;
                // In the widened case, x = 1, y = 1 gives byte (1 * 2 + 1) * 4 = 12, which holds
                // image pixel (3, 4): red 60, green 80.
                EXPECT_EQ((*bytes)[i], (e.x() + x) * 20) << c.what;
                EXPECT_EQ((*bytes)[i + 1], (e.y() + y) * 20) << c.what;
                EXPECT_EQ((*bytes)[i + 2], 7) << c.what;
                EXPECT_EQ((*bytes)[i + 3], 255) << c.what;
            }
    }
    EXPECT_FALSE(rgbaBytes(QImage()));
}

TEST(RgbaBytesTest, EverySourceFormatGivesPremultipliedRgbaRowsWithoutPadding) {
    // Odd widths: formats whose own rows are padded must come back packed.
    const QColor colour(200, 100, 50);
    for (QImage::Format format : {QImage::Format_ARGB32, QImage::Format_RGB32, QImage::Format_RGB888,
                                  QImage::Format_RGBA8888, QImage::Format_ARGB32_Premultiplied,
                                  QImage::Format_RGBX64, QImage::Format_RGB16}) {
        // Three RGB888 pixels take 9 bytes, but QImage pads the row to 12. Padding carried into
        // the output would change the size or shift the second row.
        QImage image = filled(3, 2, Qt::white, format);
        image.setPixelColor(0, 0, colour);
        const auto bytes = rgbaBytes(image);
        ASSERT_TRUE(bytes) << format;
        ASSERT_EQ(bytes->size(), 3 * 2 * 4) << format;
        const auto first = at(*bytes, 0, 0);
        // RGB16 keeps 5 bits of red and blue and 6 of green, so neighbouring levels lie about 8
        // and 4 apart. The other formats must give the colour back exactly.
        EXPECT_NEAR(first[0], 200, format == QImage::Format_RGB16 ? 8 : 0) << format;
        EXPECT_NEAR(first[1], 100, format == QImage::Format_RGB16 ? 4 : 0) << format;
        EXPECT_NEAR(first[2], 50, format == QImage::Format_RGB16 ? 8 : 0) << format;
        EXPECT_EQ(first[3], 255) << format;
        // The last pixel of the last row, at byte (1 * 3 + 2) * 4 = 20, is the one that
        // accumulated row errors would displace.
        EXPECT_EQ(at(*bytes, 2, 1), (std::array<int, 4>{255, 255, 255, 255})) << format;
    }
    // Five one-byte pixels sit in a row padded to 8 bytes, and the single grey value has to be
    // spread over red, green and blue.
    QImage grey = filled(5, 1, Qt::black, QImage::Format_Grayscale8);
    grey.setPixel(4, 0, qRgb(90, 90, 90));
    EXPECT_EQ(at(*rgbaBytes(grey), 4, 0), (std::array<int, 4>{90, 90, 90, 255}));
}

TEST(RgbaBytesTest, AlphaIsPremultipliedAndTransparentReadsZero) {
    QImage image = filled(2, 1, Qt::transparent);
    // ARGB32 stores colour unmultiplied, so red goes in as 255 and must come out as 255 * 128 /
    // 255 = 128. The tolerance of 1 leaves room for rounding; alpha itself must stay exact.
    image.setPixel(0, 0, qRgba(255, 0, 0, 128));
    const auto bytes = rgbaBytes(image);
    ASSERT_TRUE(bytes);
    const auto red = at(*bytes, 0, 0);
    EXPECT_NEAR(red[0], 128, 1);
    EXPECT_EQ(red[1], 0);
    EXPECT_EQ(red[2], 0);
    EXPECT_EQ(red[3], 128);
    EXPECT_EQ(at(*bytes, 1, 0), (std::array<int, 4>{0, 0, 0, 0}));
}

TEST(RgbaBytesTest, OtherColourSpacesAreConvertedToSRGB) {
    QImage p3 = filled(1, 1, QColor(40, 180, 90));
    // Setting the colour space only tags the image. The stored numbers stay 40, 180, 90 until
    // something converts them, so ignoring the tag would return them unchanged.
    p3.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QImage reference =
        p3.convertedToColorSpace(QColorSpace(QColorSpace::SRgb)).convertToFormat(QImage::Format_RGBA8888);
    const auto bytes = rgbaBytes(p3);
    ASSERT_TRUE(bytes);
    const QColor expected = reference.pixelColor(0, 0);
    EXPECT_EQ(at(*bytes, 0, 0), (std::array<int, 4>{expected.red(), expected.green(), expected.blue(), 255}));
    EXPECT_NE(expected, QColor(40, 180, 90)); // the conversion changed something
}

TEST(MedianLumaTest, ThumbnailMedian) {
    EXPECT_DOUBLE_EQ(*medianLuma(filled(300, 200, Qt::white)), 255.0);
    EXPECT_DOUBLE_EQ(*medianLuma(filled(300, 200, Qt::black)), 0.0);
    EXPECT_DOUBLE_EQ(*medianLuma(filled(1, 1, Qt::white)), 255.0);
    QImage half = filled(192, 128, Qt::black);
    // The temporary painter is destroyed at the end of the statement, which finishes the painting
    // before medianLuma reads the image. White covers 96 of 192 columns, and the even split gives
    // the mean of 0 and 255.
    QPainter(&half).fillRect(0, 0, 96, 128, Qt::white);
    EXPECT_DOUBLE_EQ(*medianLuma(half), 127.5);
    // Mostly dark with a light stripe stays dark.
    QImage dark = filled(400, 300, QColor(30, 30, 30));
    // The stripe takes 40 of 300 rows, about 13 %, too few to move the median, although it would
    // raise a mean.
    QPainter(&dark).fillRect(0, 0, 400, 40, Qt::white);
    EXPECT_LT(*medianLuma(dark), 128);
    EXPECT_FALSE(medianLuma(QImage()));
}

TEST(MedianLumaTest, TransparentPixelsAreJudgedOverWhite) {
    // Dark text on a transparent background is a light image, as shown.
    QImage text = filled(300, 200, Qt::transparent);
    // The text covers 200 * 30 = 6000 of 60000 pixels, so the median falls on the transparent
    // part, which counts as white rather than as its stored black.
    QPainter(&text).fillRect(20, 20, 200, 30, QColor(20, 20, 20));
    EXPECT_DOUBLE_EQ(*medianLuma(text), 255.0);
    // Black at alpha 128 over white leaves 255 - 128 = 127.
    QImage halfClear = filled(300, 200, QColor(0, 0, 0, 128));
    EXPECT_NEAR(*medianLuma(halfClear), 127.0, 1.0);

    const QImage shown = overWhite(text);
    EXPECT_FALSE(shown.hasAlphaChannel());
    EXPECT_EQ(shown.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(shown.pixelColor(30, 30), QColor(20, 20, 20));
    // An opaque image is handed back as it is, no copy.
    const QImage opaque = filled(50, 50, Qt::red);
    // The image is opaque by its pixels, not by its format: ARGB32 has an alpha channel, so a
    // check of the format alone would not be enough to skip the copy.
    EXPECT_EQ(overWhite(opaque).constBits(), opaque.constBits());
}

TEST(InvertedImageTest, DarkOnLightAndOpaque) {
    QImage text = filled(40, 20, Qt::black);
    QPainter(&text).fillRect(5, 5, 10, 10, Qt::white);
    const auto inverted = invertedImage(text);
    ASSERT_TRUE(inverted);
    EXPECT_EQ(inverted->size(), text.size());
    EXPECT_EQ(inverted->pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(inverted->pixelColor(7, 7), QColor(Qt::black));

    QImage mixed = filled(2, 1, Qt::transparent);
    // Each channel becomes 255 minus its value: 10, 100, 250 turn into 245, 155, 5. The clear
    // pixel beside it must end up white, not as the black that inverting a white backing would
    // give.
    mixed.setPixel(0, 0, qRgb(10, 100, 250));
    const auto bytes = rgbaBytes(*invertedImage(mixed));
    EXPECT_EQ(at(*bytes, 0, 0), (std::array<int, 4>{245, 155, 5, 255}));
    EXPECT_EQ(at(*bytes, 1, 0), (std::array<int, 4>{255, 255, 255, 255})); // transparent turns white
    EXPECT_FALSE(invertedImage(QImage()));
}

TEST(StretchTableTest, Tables) {
    const auto same = stretchTable(10, 10);
    for (int i = 0; i <= 10; ++i)
        EXPECT_EQ(same[i], 0) << i;
    for (int i = 11; i < 256; ++i)
        EXPECT_EQ(same[i], 255) << i;
    // Values between the limits map to (i - 20) * 255 / 200, rounded down: 120 gives 127.5 and so
    // 127, 21 gives 1.275 and so 1, 219 gives 253.7 and so 253.
    const auto wide = stretchTable(20, 220);
    EXPECT_EQ(wide[120], 127);
    EXPECT_EQ(wide[20], 0);
    EXPECT_EQ(wide[21], 1);
    EXPECT_EQ(wide[219], 253);
    EXPECT_EQ(wide[220], 255);
    const auto identity = stretchTable(0, 255);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(identity[i], i);
    // A spread of one or a reversed one divides by 1.
    const auto one = stretchTable(100, 101);
    EXPECT_EQ(one[100], 0);
    EXPECT_EQ(one[101], 255);
    const auto reversed = stretchTable(200, 100);
    EXPECT_EQ(reversed[200], 0);
    EXPECT_EQ(reversed[201], 255);
}

TEST(GrayStretchedTest, FlatCropsKeepTheirColours) {
    QImage flat = filled(30, 10, QColor(60, 120, 200));
    // No channel moves by more than 10, so the grey value cannot move by 24 either, whatever the
    // channel weights.
    flat.setPixel(3, 3, qRgb(70, 125, 205)); // spread far under 24
    const QImage out = grayStretched(flat, std::nullopt, 1, 99, 24);
    EXPECT_EQ(out, flat);
    // constBits does not detach, so equal pointers mean shared pixels; the equality above would
    // also hold for a copy.
    EXPECT_EQ(out.constBits(), flat.constBits()); // the very same image
    EXPECT_TRUE(grayStretched(QImage(), std::nullopt, 1, 99, 24).isNull());
}

TEST(GrayStretchedTest, ContrastIsStretchedToOpaqueGrey) {
    // Dark blue text on a light yellow background.
    QImage crop = filled(50, 20, QColor(250, 240, 180));
    QPainter(&crop).fillRect(10, 5, 20, 10, QColor(20, 30, 120));
    const QImage out = grayStretched(crop, std::nullopt, 1, 99, 24);
    // Different pixels show that the stretching branch ran instead of the early return of the
    // input.
    ASSERT_NE(out.constBits(), crop.constBits());
    EXPECT_EQ(out.size(), crop.size());
    const auto bytes = rgbaBytes(out);
    EXPECT_EQ(at(*bytes, 0, 0), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(at(*bytes, 15, 10), (std::array<int, 4>{0, 0, 0, 255}));
    // The input is untouched.
    EXPECT_EQ(crop.pixelColor(15, 10), QColor(20, 30, 120));
}

TEST(GrayStretchedTest, StatisticsRectangle) {
    // Left half: greys 100 and 110; right half: 0 and 255.
    QImage crop = filled(40, 10, QColor(100, 100, 100));
    QPainter painter(&crop);
    painter.fillRect(0, 0, 20, 5, QColor(130, 130, 130));
    painter.fillRect(20, 0, 20, 10, Qt::black);
    painter.fillRect(20, 0, 20, 5, Qt::white);
    // A named painter stays active until it ends or leaves scope, so it is ended here before crop
    // is read.
    painter.end();
    // Statistics from the left half only: 100 -> 0, 130 -> 255, so the
    // right half clips to black and white.
    const auto left = rgbaBytes(grayStretched(crop, QRectF(0, 0, 20, 10), 1, 99, 24));
    // Rows 0 to 4 of the left half hold 130, the upper limit, and rows 5 to 9 hold 100, the lower
    // one.
    EXPECT_EQ(at(*left, 0, 0)[0], 255);
    EXPECT_EQ(at(*left, 0, 9)[0], 0);
    // A rectangle outside the image takes the whole image, like none.
    const QImage whole = grayStretched(crop, std::nullopt, 1, 99, 24);
    EXPECT_EQ(grayStretched(crop, QRectF(500, 500, 10, 10), 1, 99, 24), whole);
    // This one lies inside the image but has no height, so it offers no pixels to measure and
    // falls back in the same way.
    EXPECT_EQ(grayStretched(crop, QRectF(5, 5, 0.5, 0), 1, 99, 24), whole);
    // Over the whole image the grey of 100 is no longer black.
    EXPECT_GT(at(*rgbaBytes(whole), 0, 9)[0], 0);
}

TEST(PaddedWithEdgeColorTest, MarginsTakeTheEdgeColours) {
    EXPECT_FALSE(paddedWithEdgeColor(filled(100, 20, Qt::white), 0));
    EXPECT_FALSE(paddedWithEdgeColor(filled(100, 20, Qt::white), -3));
    EXPECT_FALSE(paddedWithEdgeColor(QImage(), 8));

    QImage crop = filled(100, 20, Qt::white);
    crop.setPixel(0, 10, qRgb(200, 10, 10));  // the left edge's middle row
    crop.setPixel(0, 0, qRgb(0, 0, 0));       // not the middle: ignored
    crop.setPixel(99, 10, qRgb(10, 10, 200)); // the right edge's middle row
    const auto padded = paddedWithEdgeColor(crop, 8);
    ASSERT_TRUE(padded);
    // Only the width grows: 100 + 2 * 8 = 116. The margins are columns 0 to 7 and 108 to 115, with
    // the crop between them.
    EXPECT_EQ(padded->size(), QSize(116, 20));
    for (int y : {0, 10, 19}) {
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(padded->pixelColor(x, y), QColor(200, 10, 10)) << x << "," << y;
        for (int x = 108; x < 116; ++x)
            EXPECT_EQ(padded->pixelColor(x, y), QColor(10, 10, 200)) << x << "," << y;
    }
    EXPECT_EQ(padded->pixelColor(8, 0), QColor(0, 0, 0));
    // QImage equality also compares formats, so the cut-out is brought back to the crop's format
    // first.
    EXPECT_EQ(padded->copy(8, 0, 100, 20).convertToFormat(QImage::Format_ARGB32), crop);
}

TEST(OwnCopyTest, FreshPixels) {
    // The source already has the format that the copy is expected to have. Converting to the same
    // format would merely share the pixels, so this input shows whether a real copy is made.
    QImage original = gradient().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const auto copy = ownCopy(original);
    ASSERT_TRUE(copy);
    // QImage shares pixels implicitly and setPixel detaches them, so a shallow copy would survive
    // the write below. The pointers tell the two apart.
    EXPECT_NE(copy->constBits(), original.constBits());
    EXPECT_EQ(*copy, original);
    original.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_NE(copy->pixelColor(0, 0), QColor(1, 2, 3));

    // Pixels borrowed from someone else's buffer are copied out too.
    std::vector<std::uint8_t> buffer(4 * 4 * 4, 200);
    // The image does not own the buffer, which has to outlive it; 16 is the row length in bytes, 4
    // pixels of 4 bytes. With 200 in every byte no colour exceeds its alpha, as premultiplied
    // pixels require.
    const QImage borrowed(buffer.data(), 4, 4, 16, QImage::Format_RGBA8888_Premultiplied);
    const auto own = ownCopy(borrowed);
    // Overwrites the bytes in place, since the size stays the same. A result still pointing at the
    // buffer would now read 0.
    buffer.assign(buffer.size(), 0);
    EXPECT_EQ(at(*rgbaBytes(*own), 1, 1), (std::array<int, 4>{200, 200, 200, 200}));
    EXPECT_FALSE(ownCopy(QImage()));
}

} // namespace
