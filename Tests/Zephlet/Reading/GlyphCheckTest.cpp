#include "Zephlet/Reading/GlyphCheck.h"

#include <QImage>

#include <gtest/gtest.h>

#include "Platform/TextRecognitionEngine.h"
#include "Support/ChildScenario.h"
#include "Support/QtPrinters.h"
#include "Zephlet/Reading/GlyphShapes.h"
#include "Zephlet/Reading/GlyphWords.h"
#include "Zephlet/Text/Text.h"

namespace {

using namespace ReadingGlyphs;
using Shapes = QList<std::optional<Shape>>;
using GlyphRun = ReadingGlyphs::Run;

QString u(const char* text) { return QString::fromUtf8(text); }

// Glyphs painted pixel by pixel, black on white, for a line 30 pixels high
// whose glyphs stand on rows 8 to 31 (24 rows; the baseline is row 31).
class Page {
public:
    explicit Page(int width = 400, int height = 40) : m_image(width, height, QImage::Format_RGB32) {
        m_image.fill(Qt::white);
    }
    // A filled block: a letter of no interest, or a bar.
    Page& block(int x, int w, int top = 8, int bottom = 31) {
        for (int y = top; y <= bottom; ++y)
            for (int i = 0; i < w; ++i)
                ink(x + i, y);
        return *this;
    }
    // An oval ring filling w columns and the glyph rows.
    Page& ring(int x, int w, int top = 8, int h = 24, double thickness = 3) {
        const double a = w / 2.0, b = h / 2.0;
        for (int j = 0; j < h; ++j)
            for (int i = 0; i < w; ++i) {
                const double dx = (i + 0.5 - a), dy = (j + 0.5 - b);
                const double outer = (dx * dx) / (a * a) + (dy * dy) / (b * b);
                const double ia = a - thickness, ib = b - thickness;
                const double inner = (dx * dx) / (ia * ia) + (dy * dy) / (ib * ib);
                if (outer <= 1.0 && inner > 1.0) ink(x + i, top + j);
            }
        return *this;
    }
    // The digit 1: a stem three columns wide with a flag to the left at
    // the top; nine columns in all.
    Page& one(int x) {
        block(x + 6, 3);
        for (int y = 8; y < 12; ++y)
            for (int i = 0; i < 6; ++i)
                ink(x + i, y);
        return *this;
    }
    QImage image() const { return m_image; }

private:
    void ink(int x, int y) {
        if (x >= 0 && y >= 0 && x < m_image.width() && y < m_image.height()) m_image.setPixel(x, y, qRgb(0, 0, 0));
    }
    QImage m_image;
};

// A candidate whose characters have the given pixel columns (rows 8 to 31
// of a 40-row image), normalised with the origin at the bottom left;
// blanks (empty ranges) get no box, as the recogniser gives none.
Platform::RecognizedText candidate(const QString& text, const QList<std::pair<int, int>>& columns,
                                   QSize image = {400, 40}) {
    Platform::RecognizedText out{text, 1.0f, {}};
    const QList<Text::Range> chars = Text::characterRanges(text);
    for (qsizetype i = 0; i < chars.size() && i < columns.size(); ++i) {
        const auto [from, to] = columns[i];
        if (to <= from) continue;
        out.glyphs.append({chars[i].location, chars[i].length,
                           Platform::RecognitionBox::fromPixels(QRectF(from, 8, to - from, 24), image)});
    }
    return out;
}

// The crop is the whole image: no margin, no offset.
Fixed check(const Platform::RecognizedText& c, const QImage& image, bool enabled = true) {
    const ReadingOCR::CropGeometry whole{0, 0, 0, double(image.width()), double(image.height())};
    return fixed(c, whole, QRectF(0, 0, image.width(), image.height()), 30, image, {}, enabled);
}

QList<qsizetype> identity(qsizetype n) {
    QList<qsizetype> out;
    for (qsizetype i = 0; i < n; ++i)
        out.append(i);
    return out;
}

TEST(GlyphShapesTest, RunsOnPaintedBarsRingsAndOvals) {
    const QImage image = Page().block(10, 3).ring(20, 22).ring(50, 17).one(80).block(100, 10, 26, 28).image();
    const auto rows = grayRows(image, 0, 40);
    ASSERT_TRUE(rows);
    EXPECT_EQ(rows->width, 400);
    EXPECT_EQ(rows->rows, 40);
    const QList<GlyphRun> runs = glyphRuns(rows->pixels, rows->width, 0, 400, 0, 40);
    ASSERT_EQ(runs.size(), 5);
    struct Expected {
        int x0, x1, height, bottom;
        bool flag, plain;
    };
    const QList<Expected> expected = {
        {10, 13, 24, 31, false, true}, // a bar
        {20, 42, 24, 31, false, true}, // a round ring (plain counts only for thin runs)
        {50, 67, 24, 31, false, true}, // a narrow oval
        {80, 89, 24, 31, true, false},  // a flagged stem
        {100, 110, 3, 28, false, false}, // a short dash (under five rows)
    };
    for (qsizetype i = 0; i < runs.size(); ++i) {
        EXPECT_EQ(runs[i].x0, expected[i].x0) << i;
        EXPECT_EQ(runs[i].x1, expected[i].x1) << i;
        EXPECT_EQ(runs[i].height, expected[i].height) << i;
        EXPECT_EQ(runs[i].bottom, expected[i].bottom) << i;
        EXPECT_EQ(runs[i].flag, expected[i].flag) << i;
        EXPECT_EQ(runs[i].plain, expected[i].plain) << i;
    }
    // A run that reaches the last column ends there.
    const QList<GlyphRun> cut = glyphRuns(rows->pixels, rows->width, 0, 30, 0, 40);
    ASSERT_EQ(cut.size(), 2);
    EXPECT_EQ(cut[1].x1, 30);
    // Nothing without contrast, in too small a box, or outside the rows.
    const auto blank = grayRows(Page().image(), 0, 40);
    EXPECT_TRUE(glyphRuns(blank->pixels, 400, 0, 400, 0, 40).isEmpty());
    EXPECT_TRUE(glyphRuns(rows->pixels, 400, 10, 11, 0, 40).isEmpty());
    EXPECT_TRUE(glyphRuns(rows->pixels, 400, 0, 401, 0, 40).isEmpty());
    EXPECT_TRUE(glyphRuns(rows->pixels, 400, 0, 400, 0, 41).isEmpty());
    EXPECT_EQ(grayRows(image, 10, 10), std::nullopt);
}

GlyphRun run(int x0, int w, int height, bool flag = false, bool plain = false) { return {x0, x0 + w, height, 31, flag, plain}; }

TEST(GlyphShapesTest, FittingAndAligningRuns) {
    const GlyphRun tall = run(0, 10, 24);
    const GlyphRun low = run(20, 4, 4);
    EXPECT_TRUE(fits({tall, low, tall}, "a.b", {1, 1, 1}));
    EXPECT_FALSE(fits({tall, tall, tall}, "a.b", {1, 1, 1})); // a tall dot
    EXPECT_FALSE(fits({tall, low}, "ab", {1, 1}));            // a low letter
    EXPECT_FALSE(fits({tall}, "ab", {1, 1}));
    EXPECT_FALSE(fits({}, "", {}));
    EXPECT_TRUE(fits({run(0, 2, 10), run(4, 2, 10), tall}, "\"a", {2, 1}));
    EXPECT_FALSE(fits({run(0, 2, 20), run(4, 2, 20), tall}, "\"a", {2, 1})); // quotes as tall as letters

    // One extra run: skipped only on the side of a CJK neighbour.
    const QList<GlyphRun> extraLeft = {tall, tall, low};
    EXPECT_EQ(alignedRuns(extraLeft, "a.", {1, 1}, false, false), std::nullopt);
    EXPECT_EQ(alignedRuns(extraLeft, "a.", {1, 1}, true, false), (QList<GlyphRun>{tall, low}));
    EXPECT_EQ(alignedRuns({tall, low, tall}, "a.", {1, 1}, false, true), (QList<GlyphRun>{tall, low}));
    // Both sides: two windows fit, so neither is trusted.
    EXPECT_EQ(alignedRuns({tall, tall, tall}, "ab", {1, 1}, true, true), std::nullopt);
    EXPECT_EQ(alignedRuns({tall, low, tall, low}, "a.", {1, 1}, true, true), std::nullopt);
    EXPECT_EQ(alignedRuns({low, tall, low}, "a.", {1, 1}, true, true), (QList<GlyphRun>{tall, low}));
    EXPECT_EQ(alignedRuns({tall}, "ab", {1, 1}, true, true), std::nullopt);
    EXPECT_EQ(alignedRuns({tall, tall}, "ab", {1, 1}, true, false), (QList<GlyphRun>{tall, tall}));
}

TEST(GlyphShapesTest, ShapesAndCorrections) {
    struct Case {
        const char* word;
        QList<GlyphRun> runs;
        const char* corrected;
    };
    const GlyphRun letter = run(0, 14, 24);
    const QList<Case> cases = {
        {"C0DE", {letter, run(0, 22, 24), letter, letter}, "CODE"},  // round (0.92)
        {"C0DE", {letter, run(0, 17, 24), letter, letter}, "C0DE"},  // narrow (0.71)
        {"1O1", {letter, run(0, 17, 24), letter}, "101"},            // a narrow O among digits
        {"Oak", {run(0, 17, 24), letter, letter}, "Oak"},            // the first, no digit
        {"xOx", {letter, run(0, 17, 24), letter}, "x0x"},            // after lowercase letters
        {"O", {run(0, 17, 24)}, "0"},                                // alone
        {"A0B", {letter, run(0, 20, 24), letter}, "AOB"},            // 0.83 among letters
        {"10", {letter, run(0, 20, 24)}, "1O"},                      // 0.83, two digits
        {"0", {run(0, 20, 24)}, "0"},                                // 0.83 alone
        {"0", {run(0, 22, 24)}, "O"},                                // 0.92 alone
        {"1", {run(0, 3, 24, false, true)}, "I"},                    // a plain bar, alone
        {"a1b", {letter, run(0, 3, 24, false, true), letter}, "alb"},
        {"a1b", {letter, run(0, 3, 24, false, false), letter}, "a1b"}, // a bar, not plain
        {"l", {run(0, 9, 24, true)}, "1"},                           // flagged
        {"I", {run(0, 9, 24, false)}, "I"},                          // no flag
        {"'", {run(0, 3, 24, false, true)}, "I"},
        {"a'b", {letter, run(0, 3, 24, false, true), letter}, "a'b"},
        {"0", {run(0, 7, 9)}, "0"},                                  // under 10 rows
        {"C0", {run(0, 14, 30), run(0, 22, 23)}, "C0"},              // under 0.8 of the tallest
        {"C0", {letter, run(0, 6, 24)}, "C0"},                       // between the ratio bands (0.25)
    };
    for (const Case& c : cases) {
        const auto expected = expectedRuns(c.word);
        ASSERT_TRUE(expected) << c.word;
        const Shapes s = shapes(c.runs, c.word, *expected, 30);
        EXPECT_EQ(corrected(c.word, s), c.word == QString(c.corrected) ? QString(c.word) : QString(c.corrected))
            << c.word;
    }
    // A 10-row glyph in a 30-pixel line is too small a part of it.
    EXPECT_EQ(shapes({run(0, 9, 11)}, "0", {1}, 30), Shapes{std::nullopt});
    EXPECT_EQ(corrected("ab", {Shape::round}), "ab"); // counts differ
}

TEST(GlyphWordsTest, WhatIsWorthAPixelLook) {
    for (const char* yes : {"C0DE", "Oak", "101", "l", "(I)", "'''", "\"1\""})
        EXPECT_TRUE(worthChecking(u(yes))) << yes;
    for (const char* no : {"code", "ll", "Il", "''", "é0", "a—0", ""})
        EXPECT_FALSE(worthChecking(u(no))) << no;
    EXPECT_EQ(expectedRuns(u("“a”-1")), (QList<int>{2, 1, 2, 1, 1}));
    EXPECT_EQ(expectedRuns(u("a%")), std::nullopt);

    const QString text = u("ihola amigo! iab ¿ihi? x ixy!");
    QStringList marks;
    for (const Text::Range& r : invertedExclamationWords(text))
        marks.append(Text::substring(text, r));
    // "¿ihi?" starts with "¿"; no "!" follows "ixy!".
    EXPECT_EQ(marks, (QStringList{"ihola", "iab"}));
    EXPECT_TRUE(invertedExclamationWords("ihola amigo").isEmpty());

    struct Case {
        const char* text;
        QList<qsizetype> blanks;
    };
    const QList<Case> cases = {
        {"- 5", {1}},       {"x - 5", {3}},   {"3 - 5", {}},      {"(- 5)", {2}},
        {"a- 5", {}},       {"- x", {}},      {"example. com", {8}}, {"end. Next", {}},
        {"e.g. it", {4}},   {"! com", {}},    {"-", {}},          {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(suspiciousSpaces(u(c.text)), c.blanks) << c.text;
}

TEST(GlyphCheckTest, GlyphsDecideConfusedCharacters) {
    struct Case {
        const char* what;
        QImage image;
        const char* text;
        QList<std::pair<int, int>> columns;
        const char* fixed;
    };
    const QList<Case> cases = {
        {"a round 0 in letters", Page().block(10, 14).ring(28, 22).block(54, 14).block(72, 14).image(), "C0DE",
         {{10, 24}, {28, 50}, {54, 68}, {72, 86}}, "CODE"},
        {"a narrow 0 in letters", Page().block(10, 14).ring(28, 17).block(49, 14).block(67, 14).image(), "C0DE",
         {{10, 24}, {28, 45}, {49, 63}, {67, 81}}, "C0DE"},
        {"a narrow O between ones", Page().one(10).ring(23, 17).one(44).image(), "1O1",
         {{10, 19}, {23, 40}, {44, 53}}, "101"},
        {"a narrow O starting a word", Page().ring(10, 17).block(31, 14).block(49, 14).image(), "Oak",
         {{10, 27}, {31, 45}, {49, 63}}, "Oak"},
        {"a flagged l between CJK", Page().block(10, 24).one(40).block(60, 24).image(), "中l文",
         {{10, 34}, {40, 49}, {60, 84}}, "中1文"},
        {"a 0 at 0.83 after a letter", Page().block(10, 14).ring(28, 20).block(52, 14).image(), "A0B",
         {{10, 24}, {28, 48}, {52, 66}}, "AOB"},
        {"a 0 at 0.83 after a digit", Page().one(10).ring(23, 20).image(), "10", {{10, 19}, {23, 43}}, "1O"},
        {"a 0 at 0.83 alone", Page().ring(10, 20).image(), "0", {{10, 30}}, "0"},
        {"a 0 at 0.92 alone", Page().ring(10, 22).image(), "0", {{10, 32}}, "O"},
        {"a minus 2 pixels from its digit", Page().block(10, 10, 19, 21).block(22, 14).image(), "- 5",
         {{10, 20}, {}, {22, 36}}, "-5"},
        {"a minus 8 pixels from its digit", Page().block(10, 10, 19, 21).block(28, 14).image(), "- 5",
         {{10, 20}, {}, {28, 42}}, "- 5"},
    };
    for (const Case& c : cases) {
        const Fixed f = check(candidate(u(c.text), c.columns), c.image);
        EXPECT_EQ(f.text, u(c.fixed)) << c.what;
    }
}

// "example. com": seven letters 10 wide, 2 apart, a dot, a blank, "com".
TEST(GlyphCheckTest, ABlankBetweenCloseGlyphsGoes) {
    Page page;
    QList<std::pair<int, int>> columns;
    int x = 10;
    for (int i = 0; i < 7; ++i, x += 12) {
        page.block(x, 10);
        columns.append({x, x + 10});
    }
    page.block(x, 3, 28, 31); // the dot
    columns.append({x, x + 3});
    columns.append(std::pair(0, 0)); // the blank
    const int gap = 3;
    x += 3 + gap;
    for (int i = 0; i < 3; ++i, x += 12) {
        page.block(x, 10, 14, 31);
        columns.append({x, x + 10});
    }
    const Fixed f = check(candidate("example. com", columns), page.image());
    EXPECT_EQ(f.text, "example.com");
    EXPECT_EQ(f.offsets, (QList<qsizetype>{0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11})); // the blank's position is skipped
}

TEST(GlyphCheckTest, AnInvertedExclamationMarkReachesBelowTheLine) {
    // "ihola": the first glyph ends 4 (or 2) pixels below the others'
    // baseline in a 30-pixel line; the limit is 3.
    for (const auto& [below, fixedText] : {std::pair{4, "¡hola amigo!"}, std::pair{2, "ihola amigo!"}}) {
        Page page;
        page.block(10, 3, 8, 31 + below);
        QList<std::pair<int, int>> columns = {{10, 13}};
        for (int i = 0, x = 17; i < 4; ++i, x += 14) {
            page.block(x, 10);
            columns.append({x, x + 10});
        }
        const Fixed f = check(candidate("ihola amigo!", columns), page.image());
        EXPECT_EQ(f.text, u(fixedText)) << below;
    }
}

TEST(GlyphCheckTest, WhatCannotBeMeasuredStaysAsRead) {
    const QImage code = Page().block(10, 14).ring(28, 22).block(54, 14).block(72, 14).image();
    const auto c0de = candidate("C0DE", {{10, 24}, {28, 50}, {54, 68}, {72, 86}});
    const Fixed asRead{"C0DE", identity(4)};
    // Switched off.
    EXPECT_EQ(check(c0de, code, false), asRead);
    // A band under four rows.
    const ReadingOCR::CropGeometry whole{0, 0, 0, 400, 40};
    EXPECT_EQ(fixed(c0de, whole, QRectF(0, 10, 400, 3), 30, code, {}, true), asRead);
    // No contrast: a blank image.
    EXPECT_EQ(check(c0de, Page().image()), asRead);
    // No boxes from the recogniser.
    EXPECT_EQ(check(Platform::RecognizedText{"C0DE", 1.0f, {}}, code), asRead);
    // Nothing to look at.
    EXPECT_EQ(check(candidate("code", {}), code), (Fixed{"code", identity(4)}));
    // The boxes go through the crop mapping and the geometry: a crop of the
    // image's right half, read with a 10-pixel margin.
    const QImage shifted = Page(600).block(210, 14).ring(228, 22).block(254, 14).block(272, 14).image();
    const ReadingOCR::CropGeometry half{200, 0, 10, 420, 40};
    const auto inCrop = candidate("C0DE", {{20, 34}, {38, 60}, {64, 78}, {82, 96}}, QSize(420, 40));
    EXPECT_EQ(fixed(inCrop, half, QRectF(200, 0, 400, 40), 30, shifted, {}, true).text, "CODE");
    // A mapping from the recognised image into the crop is applied first.
    const auto halfScale = [](const QRectF& r) { return QRectF(r.x() * 2, r.y(), r.width() * 2, r.height()); };
    const auto halved = candidate("C0DE", {{10, 17}, {19, 30}, {32, 39}, {41, 48}}, QSize(420, 40));
    EXPECT_EQ(fixed(halved, half, QRectF(200, 0, 400, 40), 30, shifted, halfScale, true).text, "CODE");
}

TEST(GlyphCheckTest, TheSwitch) {
    EXPECT_TRUE(enabledFrom(std::nullopt));
    EXPECT_TRUE(enabledFrom(QByteArray("1")));
    EXPECT_TRUE(enabledFrom(QByteArray("")));
    EXPECT_TRUE(enabledFrom(QByteArray("00")));
    EXPECT_FALSE(enabledFrom(QByteArray("0")));
}

ZL_CHILD_SCENARIO(glyphCheckSwitchedOff) {
    const QImage code = Page().block(10, 14).ring(28, 22).block(54, 14).block(72, 14).image();
    const auto c0de = candidate("C0DE", {{10, 24}, {28, 50}, {54, 68}, {72, 86}});
    const ReadingOCR::CropGeometry whole{0, 0, 0, 400, 40};
    const Fixed f = fixed(c0de, whole, QRectF(0, 0, 400, 40), 30, code);
    return f.text == "C0DE" && f.offsets == identity(4) ? 20 : 1;
}

ZL_CHILD_SCENARIO(glyphCheckOn) {
    const QImage code = Page().block(10, 14).ring(28, 22).block(54, 14).block(72, 14).image();
    const auto c0de = candidate("C0DE", {{10, 24}, {28, 50}, {54, 68}, {72, 86}});
    const ReadingOCR::CropGeometry whole{0, 0, 0, 400, 40};
    return fixed(c0de, whole, QRectF(0, 0, 400, 40), 30, code).text == "CODE" ? 20 : 1;
}

TEST(GlyphCheckTest, TheVariableSwitchesTheCheckOffForTheProcess) {
    const bool wasSet = qEnvironmentVariableIsSet("ZL_F3A_GLYPH");
    const QByteArray saved = qgetenv("ZL_F3A_GLYPH");
    qputenv("ZL_F3A_GLYPH", "0");
    EXPECT_EQ(ChildScenario::run("glyphCheckSwitchedOff"), 20);
    qputenv("ZL_F3A_GLYPH", "1");
    EXPECT_EQ(ChildScenario::run("glyphCheckOn"), 20);
    if (wasSet) qputenv("ZL_F3A_GLYPH", saved);
    else qunsetenv("ZL_F3A_GLYPH");
}

} // namespace
