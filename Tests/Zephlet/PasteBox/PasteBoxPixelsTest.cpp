/*
 * Checks the bitmap reading behind the paste box: finding the outline of an input box, telling ink
 * from caret, judging an area empty, locating where a draft ends, and wrapping raw bytes. Nothing
 * is captured from a screen. A test paints a canvas in the dark profile's background, adds lines,
 * text or caret pixels with the helpers, turns the image into pixels and compares the answer with
 * a value worked out from the painted coordinates. The tests share just the two constant profiles,
 * so they can run in any order.
 */
#include "Zephlet/PasteBox/PasteBoxPixels.h"

#include <gtest/gtest.h>

#include "PasteBoxBitmaps.h"

using namespace PasteBox;
using namespace PasteBoxBitmaps;

namespace {

// The flag picks the dark or the light look. Both results are dereferenced unchecked while the
// program starts, so the profile table must hold both looks for this application.
const Profile kDark = *profile(QStringLiteral("com.tencent.xinWeChat"), true);
const Profile kLight = *profile(QStringLiteral("com.tencent.xinWeChat"), false);

TEST(PasteBoxPixelsTest, FindBorderTable) {
    const RGB bg = kDark.background, border = *kDark.border;
    enum Scene { plain, bandBelow, bandInside, close, noLeft, noRight, noSides, thin, tiny, lightBorderOnDark };
    const struct {
        const char* name;
        Scene scene;
        // The column to search from, or nullopt to leave the choice to findBorder. Columns 19 and
        // 380 lie outside the outline, which spans 50 to 349, and must find nothing.
        std::optional<int> probe;
        std::optional<QRect> want;
    } cases[] = {
        // Vertical lines answer their inner column, horizontal ones their
        // outer row.
        {"3-pixel lines", plain, std::nullopt, QRect(52, 80, 296, 100)},
        {"4-row band below stepped over", bandBelow, std::nullopt, QRect(52, 80, 296, 100)},
        {"4-row band inside stepped over", bandInside, std::nullopt, QRect(52, 80, 296, 100)},
        {"top and bottom 20 rows apart", close, std::nullopt, std::nullopt},
        {"no left line: from column 0", noLeft, std::nullopt, QRect(0, 80, 348, 100)},
        {"no right line: to the last column", noRight, std::nullopt, QRect(52, 80, 348, 100)},
        {"no side lines", noSides, std::nullopt, std::nullopt},
        {"probe 19 from the left edge", plain, 19, std::nullopt},
        {"probe 20 from the right edge", plain, 380, std::nullopt},
        {"probe left of the bitmap", plain, -100, std::nullopt},
        {"probe far right of the bitmap", plain, 1 << 30, std::nullopt},
        {"probe inside the box", plain, 100, QRect(52, 80, 296, 100)},
        {"1-pixel lines", thin, std::nullopt, QRect(50, 80, 300, 100)},
        {"1 x 1 bitmap", tiny, std::nullopt, std::nullopt},
        {"another colour's outline", lightBorderOnDark, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = canvas(c.scene == tiny ? 1 : 400, c.scene == tiny ? 1 : 200, bg);
        // Covers columns 50 to 349 and rows 80 to 179, with lines growing inwards. Lines of 3
        // pixels put the inner columns at 52 and 347, so the wanted width is 347 - 52 + 1 = 296,
        // while the height stays 100.
        const QRect outer(50, 80, 300, 100);
        switch (c.scene) {
        case plain: outline(image, outer, border, 3); break;
        case bandBelow:
            outline(image, outer, border, 3);
            // Rows 190 to 193 run the full width below the outline's last row, 179. The wanted
            // bottom does not move, so this band must not pass for the bottom line.
            fill(image, QRect(0, 190, 400, 4), border);
            break;
        case bandInside:
            // A filled bar of the border colour just above the bottom line.
            outline(image, outer, border, 3);
            fill(image, QRect(0, 194, 400, 6), border);
            break;
        // 21 rows put the lines on rows 80 and 100, too close together to count as a box.
        case close: outline(image, QRect(50, 80, 300, 21), border, 1); break;
        case noLeft: outline(image, outer, border, 3, false, true); break;
        case noRight: outline(image, outer, border, 3, true, false); break;
        case noSides: outline(image, outer, border, 3, false, false); break;
        case thin: outline(image, outer, border, 1); break;
        case tiny: break;
        case lightBorderOnDark: outline(image, outer, *kLight.border, 3); break;
        }
        EXPECT_EQ(findBorder(pixels(image), border, c.probe), c.want);
    }
}

TEST(PasteBoxPixelsTest, CaretBlendAndInk) {
    const RGB bg = kDark.background, caret = kDark.caretColor;
    for (double t : {0.0, 0.25, 0.5, 0.8, 1.0}) {
        SCOPED_TRACE(t);
        // At 0 this is the plain background and at 1 the full caret colour; both ends count as a
        // blend.
        const RGB p = mix(bg, caret, t);
        EXPECT_TRUE(caretBlend(p, bg, caret, 14));
        EXPECT_FALSE(isInk(p, kDark)); // an anti-aliased caret is never ink
    }
    EXPECT_FALSE(caretBlend(RGB{200, 30, 30}, bg, caret, 14));
    // With background and caret alike there is no direction to blend along, so the answer is false
    // even for a pixel equal to both.
    EXPECT_FALSE(caretBlend(bg, bg, bg, 14)); // no leading difference
    EXPECT_TRUE(isInk(kDark.textColor, kDark));
    EXPECT_TRUE(isInk(RGB{200, 40, 40}, kDark)); // red and blue far apart
    EXPECT_FALSE(isInk(RGB{40, 40, 41}, kDark)); // within 12 of the background
    // A grey nearer the background than the text colour is no ink.
    EXPECT_FALSE(isInk(RGB{90, 90, 90}, kDark));
    // With the 90 grey above, this places the switch from background to ink somewhere between 90
    // and 150.
    EXPECT_TRUE(isInk(RGB{150, 150, 150}, kDark));
}

TEST(PasteBoxPixelsTest, EmptyTestTable) {
    const RGB bg = kDark.background;
    const QRectF area(10, 10, 100, 40);
    const struct {
        const char* name;
        int inkPixels;
        bool caretColumn;
        QRectF area;
        // Three stray ink pixels are tolerated, a fourth is not. An area off the bitmap answers
        // false although no ink was seen there, so "could not look" is never taken for empty.
        bool want;
    } cases[] = {
        {"blank", 0, false, area, true},
        {"3 ink pixels", 3, false, area, true},
        {"4 ink pixels", 4, false, area, false},
        {"anti-aliased caret only", 0, true, area, true},
        {"area off the bitmap", 0, false, QRectF(500, 500, 10, 10), false},
        {"area of zero height", 0, false, QRectF(10, 10, 100, 0), true},
        {"fractional area rounded out", 4, false, QRectF(10.5, 10.5, 99, 39), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = canvas(200, 100, bg);
        // The pixels fall on row 10 at columns 10, 30, 50 and 70. An area starting at 10.5 sees
        // them only if it is rounded outwards to row 10; rounded inwards it would read as empty.
        for (int i = 0; i < c.inkPixels; ++i) fill(image, QRect(10 + 20 * i, 10, 1, 1), kDark.textColor);
        if (c.caretColumn)
            for (int y = 15; y < 45; ++y) {
                // Three columns over 30 rows make 90 caret-tinted pixels, far beyond the ink
                // limit, so the case passes only if both soft edges are recognised as caret.
                fill(image, QRect(50, y, 1, 1), mix(bg, kDark.caretColor, 0.4));
                fill(image, QRect(51, y, 1, 1), kDark.caretColor);
                fill(image, QRect(52, y, 1, 1), mix(bg, kDark.caretColor, 0.6));
            }
        EXPECT_EQ(isEmpty(pixels(image), c.area, kDark), c.want);
    }
}

TEST(PasteBoxPixelsTest, InkSampleNamesTheFirstPixels) {
    QImage image = canvas(20, 10, kDark.background);
    // This grey must be counted although isInk is expected to refuse the lighter 90 grey, so the
    // sample cannot share that threshold.
    fill(image, QRect(3, 7, 1, 1), RGB{80, 80, 80});
    fill(image, QRect(5, 7, 1, 1), RGB{200, 40, 40});
    fill(image, QRect(6, 7, 1, 1), kDark.caretColor); // a caret pixel is no sample
    // The last argument limits the pixels listed, not those counted: two are found, one is named.
    const InkSample sample = inkSample(pixels(image), QRectF(0, 0, 20, 10), kDark, 1);
    EXPECT_EQ(sample.count, 2);
    EXPECT_EQ(sample.first, QStringList{QStringLiteral("(3,7)=80,80,80")});
    EXPECT_EQ(inkSample(pixels(image), QRectF(100, 100, 5, 5), kDark, 5).count, 0);
}

TEST(PasteBoxPixelsTest, DraftEndTable) {
    const RGB bg = kDark.background;
    const RGB text = kDark.textColor;
    const QRectF area(0, 0, 200, 60);
    enum Extra { none, caret, strayBelow, onlyStray, caretBlendOnly, farCaret };
    const struct {
        const char* name;
        Extra extra;
        double scale;
        // The point, then the first and last ink row. Its height is the middle of the rows, (10 +
        // 19) / 2 = 14.5. Without a caret, x is the column after the ink plus one point: 61 + 2 =
        // 63 at scale 2, 61 + 1 = 62 at scale 1.
        std::optional<DraftEnd> want;
    } cases[] = {
        {"caret right of the text", caret, 2, DraftEnd{{63, 14.5}, 10, 19}},
        {"no caret: one point after the ink", none, 2, DraftEnd{{63, 14.5}, 10, 19}},
        {"no caret at scale 1", none, 1, DraftEnd{{62, 14.5}, 10, 19}},
        {"stray mark below ignored", strayBelow, 1, DraftEnd{{62, 14.5}, 10, 19}},
        {"a 3-row mark alone is no line", onlyStray, 1, std::nullopt},
        {"a faint caret edge counts when half way", caretBlendOnly, 2, DraftEnd{{64, 14.5}, 10, 19}},
        {"a caret beyond 4 points is not looked for", farCaret, 1, DraftEnd{{62, 14.5}, 10, 19}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = canvas(200, 60, bg);
        if (c.extra != onlyStray) fill(image, QRect(20, 10, 41, 10), text); // ink to column 60
        switch (c.extra) {
        // The caret spans rows 8 to 21, yet the wanted rows stay 10 to 19: they come from the ink.
        case caret: fill(image, QRect(63, 8, 2, 14), kDark.caretColor); break;
        case strayBelow: fill(image, QRect(30, 25, 5, 3), text); break;
        case onlyStray: fill(image, QRect(30, 25, 5, 3), text); break;
        case caretBlendOnly: fill(image, QRect(64, 8, 1, 14), mix(bg, kDark.caretColor, 0.6)); break;
        // At scale 1 a point is one pixel, so column 66 is out of reach from ink ending at 60 and
        // the no-caret answer of 62 applies.
        case farCaret: fill(image, QRect(66, 8, 2, 14), kDark.caretColor); break;
        case none: break;
        }
        EXPECT_EQ(draftEnd(pixels(image), area, kDark, c.scale), c.want);
    }
    QImage one = canvas(1, 1, bg);
    EXPECT_EQ(draftEnd(pixels(one), area, kDark, 2), std::nullopt);
    // Here the area misses the bitmap altogether, where the line before only overhangs it.
    EXPECT_EQ(draftEnd(pixels(one), QRectF(-5, -5, 1, 1), kDark, 2), std::nullopt);
}

TEST(PasteBoxPixelsTest, BytesMustFitTheSize) {
    // A pixel takes four bytes, so 2 x 2 needs 16 and 15 is refused.
    EXPECT_FALSE(Pixels::fromBytes(2, 2, QByteArray(15, 0)));
    EXPECT_FALSE(Pixels::fromBytes(0, 5, QByteArray()));
    // -1 x -4 x 4 is also 16, so comparing the length alone would let negative sizes through.
    EXPECT_FALSE(Pixels::fromBytes(-1, -4, QByteArray(16, 0)));
    const auto p = Pixels::fromBytes(2, 1, QByteArray("\x01\x02\x03\xff\x04\x05\x06\xff", 8));
    ASSERT_TRUE(p);
    // The second pixel starts at byte 4; the fourth byte of each pixel is not part of the colour.
    EXPECT_EQ(p->at(1, 0), (RGB{4, 5, 6}));
}

} // namespace
