/*
 * Pins down how a font size is derived from the measured lines of a source text. cjkFontSize reads
 * a size off the width of a single line or declines, and boxFontSize reduces the estimates of
 * several lines to one size. Both are driven by tables of named cases, and neither test needs the
 * font fixture because only geometry and characters count.
 */
#include <cmath>

#include "Zephlet/Painting/PaintTestSupport.h"

namespace {

struct SizeCase {
    const char* name;
    QString text;
    QRectF frame;
    double lineHeight;
    // Empty when the width must give no estimate.
    std::optional<double> expected;
};

TEST(PaintFontSizingTest, CJKSizeIsTheWidthPerCharacterOfAShortCJKLine) {
    const QList<SizeCase> cases = {
        {"ten ideographs", QStringLiteral("这是一个很长的中文句子"), {0, 0, 200, 20}, 20, 200.0 / 11},
        {"spaces not counted", QStringLiteral("中 文"), {0, 0, 40, 20}, 20, 20.0},
        {"punctuation and full width count", QStringLiteral("中文。Ａ"), {0, 0, 80, 20}, 20, 20.0},
        {"kana and hangul count", QStringLiteral("かな한글"), {0, 0, 80, 20}, 20, 20.0},
        {"one character", QStringLiteral("中"), {0, 0, 20, 20}, 20, std::nullopt},
        {"mixed with Latin", QStringLiteral("中文abc"), {0, 0, 100, 20}, 20, std::nullopt},
        {"mixed with digits", QStringLiteral("中文12"), {0, 0, 100, 20}, 20, std::nullopt},
        {"1.5 line heights tall", QStringLiteral("中文"), {0, 0, 40, 30}, 20, std::nullopt},
        {"no line height", QStringLiteral("中文"), {0, 0, 40, 20}, 0, std::nullopt},
        {"a line break is not white space", QStringLiteral("中\n文"), {0, 0, 40, 20}, 20, std::nullopt},
    };
    for (const SizeCase& c : cases) {
        Segment s = line(QStringLiteral("s"), c.frame, c.lineHeight);
        s.text = c.text;
        const auto got = PaintLayout::cjkFontSize(s);
        // Asserting here keeps the comparison below from dereferencing an empty expectation.
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.name;
        if (got) {
            EXPECT_NEAR(*got, *c.expected, 1e-9) << c.name;
        }
    }
}

TEST(PaintFontSizingTest, BoxSizeIsTheClampedMedianOfTheEstimates) {
    // Latin text has no width estimate, so its size is 0.9 of the line height: 24 gives 21.6.
    auto latin = [](double lineHeight) {
        Segment s = line(QStringLiteral("l"), {0, 0, 100, lineHeight}, lineHeight);
        s.text = QStringLiteral("text");
        return s;
    };
    // Ten characters over 200 points give 20, while the height would give 21.6, so the result
    // shows which estimate was used.
    Segment cjk = line(QStringLiteral("c"), {0, 0, 200, 24}, 24);
    cjk.text = QStringLiteral("一二三四五六七八九十");
    const struct {
        const char* name;
        QList<Segment> segments;
        double expected;
    } cases[] = {
        {"nothing", {}, 10},
        {"only zero line heights", {latin(0), latin(0)}, 10},
        {"24-point lines", {latin(24)}, 21.6},
        {"CJK line by its width", {cjk}, 20},
        {"two estimates averaged", {latin(20), latin(30)}, 22.5},
        {"median of 60 capped", {latin(60)}, 48},
        {"median of 8 raised", {latin(8)}, 10},
        {"zero and NaN left out", {latin(0), latin(std::nan("")), latin(20)}, 18},
    };
    // Lines of 20 and 30 give 18 and 27, averaged to 22.5; 60 gives 54, capped at 48; 8 gives 7.2,
    // raised to 10.
    for (const auto& c : cases) EXPECT_NEAR(PaintLayout::boxFontSize(c.segments), c.expected, 1e-9) << c.name;
}

} // namespace
