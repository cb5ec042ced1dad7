/*
 * Checks a pixel view against a copying reader used as the reference: both read the same small
 * picture, and each pixel's red, green and blue must agree. The table of formats also says whether
 * the view may use the image's own memory or has to convert it. A second test repeats the
 * comparison on a clipped region. Sizes are asserted before the loops, since the loops index both
 * readers by the view's width and height.
 */
#include "Zephlet/Reading/PixelView.h"

#include <gtest/gtest.h>

#include <QColorSpace>
#include <QPainter>

#include "Zephlet/Reading/ImagePreparation.h"

namespace {

// A small picture with opaque, half-transparent and clear pixels of many
// colours, in any format.
QImage picture(QImage::Format format) {
    // Rows 0 to 2 are opaque, row 3 has alpha 128 and row 4 alpha 0. The largest x and y give 180,
    // 200 and 135, so no channel leaves 0 to 255.
    QImage image(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixelColor(x, y, QColor(30 * x, 50 * y, 255 - 20 * x, y == 4 ? 0 : (y == 3 ? 128 : 255)));
    return image.convertToFormat(format);
}

// The view reads every pixel as the copying reader does, whatever the
// format and colour space, and shares the pixels of the formats captures
// come in.
TEST(PixelViewTest, ReadsWhatTheCopyingReaderReads) {
    struct Case {
        QImage::Format format;
        bool shared;
        // Set only in the last case, which repeats the first one's format: the colour space alone
        // turns sharing off.
        bool displayP3 = false;
    };
    const QList<Case> cases = {
        {QImage::Format_ARGB32_Premultiplied, true},
        {QImage::Format_RGB32, true},
        {QImage::Format_RGBA8888_Premultiplied, true},
        {QImage::Format_RGBX8888, true},
        {QImage::Format_ARGB32, false},
        {QImage::Format_RGB888, false},
        {QImage::Format_Grayscale8, false},
        {QImage::Format_ARGB32_Premultiplied, false, true},
    };
    for (const Case& c : cases) {
        QImage image = picture(c.format);
        if (c.displayP3) image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
        const ReadingOCR::PixelView view(image);
        const auto bytes = ReadingOCR::rgbaBytes(image);
        ASSERT_TRUE(bytes);
        ASSERT_EQ(view.width(), bytes->width());
        ASSERT_EQ(view.height(), bytes->height());
        EXPECT_EQ(view.shared(), c.shared) << c.format;
        for (int y = 0; y < view.height(); ++y)
            for (int x = 0; x < view.width(); ++x) {
                const std::uint8_t* p = bytes->pixel(x, y);
                const auto rgb = view.rgb(view.row(y), x);
                EXPECT_EQ((std::array<int, 3>{rgb[0], rgb[1], rgb[2]}), (std::array<int, 3>{p[0], p[1], p[2]}))
                    << "format " << c.format << " at " << x << "," << y;
                // Distance adds up the channel differences: 1 + 0 + 2 = 3, where the largest one
                // alone would be 2. The target may lie outside a byte's range, such as -2 for a
                // blue of 0.
                EXPECT_EQ(view.distance(view.row(y), x, {p[0] + 1, p[1], p[2] - 2}), 3);
            }
    }
    EXPECT_TRUE(ReadingOCR::PixelView(QImage()).isNull());
}

// A region's view counts from the region's corner, clipped to the image,
// shared or converted alike.
TEST(PixelViewTest, ARegionReadsFromItsCorner) {
    for (QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32}) {
        const QImage image = picture(format);
        // The region asks for 10 columns from x 2, but the picture is 7 wide, so 5 remain. The
        // reference gets the rectangle already clipped, and pixel (0, 0) of both is (2, 1) of the
        // image.
        const ReadingOCR::PixelView view(image, QRect(2, 1, 10, 3));
        const auto bytes = ReadingOCR::rgbaBytes(image, QRectF(2, 1, 5, 3));
        ASSERT_TRUE(bytes);
        ASSERT_EQ(view.width(), 5);
        ASSERT_EQ(view.height(), 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                const auto rgb = view.rgb(view.row(y), x);
                const std::uint8_t* p = bytes->pixel(x, y);
                EXPECT_EQ((std::array<int, 3>{rgb[0], rgb[1], rgb[2]}), (std::array<int, 3>{p[0], p[1], p[2]}))
                    << format << " at " << x << "," << y;
            }
        // A region wholly outside the image gives a null view.
        EXPECT_TRUE(ReadingOCR::PixelView(image, QRect(20, 20, 4, 4)).isNull());
    }
}

} // namespace
