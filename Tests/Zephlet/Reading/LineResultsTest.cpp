#include "Zephlet/Reading/LineResults.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <limits>

#include "Platform/TextRecognitionEngine.h"
#include "Support/QtPrinters.h"
#include "Support/SimTest.h"
#include "Zephlet/Reading/ImagePreparation.h"
#include "Zephlet/Text/Text.h"

namespace {

using namespace ReadingOCR;

QString u(const char* text) { return QString::fromUtf8(text); }

TEST(LineResultsTest, PasteBlockRect) {
    // A line 20 pixels high at y 50 of a 1000 x 200 image.
    const QRectF line(100, 50, 300, 20);
    const QSizeF image(1000, 200);
    struct Case {
        const char* what;
        QRectF token;
        int characters;
        std::optional<QRectF> block;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const QList<Case> cases = {
        {"a plausible token", QRectF(120, 52, 40, 16), 4, QRectF(120, 48, 40, 24)},
        {"0.1 line heights a character", QRectF(120, 52, 8, 16), 4, std::nullopt},
        {"0.15 line heights a character", QRectF(120, 52, 12, 16), 4, QRectF(120, 48, 12, 24)},
        {"1.5 line heights a character", QRectF(120, 52, 30, 16), 1, QRectF(120, 48, 30, 24)},
        {"more than 1.5", QRectF(120, 52, 31, 16), 1, std::nullopt},
        {"a low box still gets the line's rows", QRectF(120, 55, 40, 10), 4, QRectF(120, 48, 40, 24)},
        {"lower than 0.4 line heights", QRectF(120, 55, 40, 7.9), 4, std::nullopt},
        {"taller than two line heights", QRectF(120, 40, 40, 40.1), 4, std::nullopt},
        {"its middle too far below", QRectF(120, 75, 40, 12), 4, std::nullopt},
        {"its middle just below", QRectF(120, 74, 40, 12), 4, QRectF(120, 48, 40, 24)},
        {"rounded out to whole pixels", QRectF(120.4, 52, 39.2, 16), 4, QRectF(120, 48, 40, 24)},
        {"no characters", QRectF(120, 52, 40, 16), 0, std::nullopt},
        {"no width", QRectF(120, 52, 0, 16), 4, std::nullopt},
        {"not a number", QRectF(nan, 52, 40, 16), 4, std::nullopt},
        {"off the right edge by a tenth", QRectF(964, 52, 40, 16), 4, QRectF(964, 48, 36, 24)},
        {"off the right edge by more", QRectF(965, 52, 40, 16), 4, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pasteBlockRect(c.token, line, image, c.characters), c.block) << c.what;
    // Near the top: losing 2 of 24 rows is fine, 3 is not.
    EXPECT_EQ(pasteBlockRect(QRectF(120, 2, 40, 16), QRectF(100, 0, 300, 20), image, 4), QRectF(120, 0, 40, 22));
    EXPECT_EQ(pasteBlockRect(QRectF(120, 1, 40, 16), QRectF(100, -1, 300, 20), image, 4), std::nullopt);
    EXPECT_EQ(pasteBlockRect(QRectF(120, 52, 40, 16), QRectF(100, 50, 300, 0), image, 4), std::nullopt);
}

PixelBlock block(int x) { return {QRectF(x, 0, 10, 10), "A1O2"}; }

PastePass pass(const char* masked, QList<PixelBlock> blocks = {}, int unusable = 0,
               std::optional<QRectF> extent = std::nullopt) {
    return {u(masked), blocks, unusable, extent};
}

TEST(LineResultsTest, TheCoverPrefersAPassWhosePixelsStandForItsTokens) {
    OCRLineResult r;
    r.passes = {"ID A1O2", "ID AIO2", "1D A1O2"};
    r.paste = {pass("ID ◆", {}, 1), pass("ID ◆", {block(1)}), pass("1D ◆", {block(2)})};
    EXPECT_EQ(r.maskedPasses(), (QStringList{u("ID ◆"), u("ID ◆"), u("1D ◆")}));
    EXPECT_FALSE(r.pasteUsable(0));
    EXPECT_TRUE(r.pasteUsable(1));
    EXPECT_FALSE(r.pasteUsable(3));
    EXPECT_EQ(r.coverPass(true), 1);
    const LineCover cover = r.cover(true);
    EXPECT_EQ(cover.text, "ID AIO2"); // the raw text, never the placeholder
    EXPECT_EQ(cover.blocks, QList<PixelBlock>{block(1)});
    EXPECT_TRUE(cover.confident);
    // Without two-of-three the passes must all agree.
    EXPECT_EQ(r.coverPass(false), 1);
    EXPECT_FALSE(r.cover(false).confident);

    // No usable pass among the candidates: the first candidate.
    r.paste[1].blocks.clear();
    EXPECT_EQ(r.coverPass(true), 0);
    EXPECT_FALSE(r.cover(true).confident);
    // The vote's text decides the candidates: here the first pass is alone.
    r.passes = {"1D A1O2", "ID AIO2", "ID A1O2"};
    r.paste = {pass("1D ◆", {block(0)}), pass("ID ◆", {block(1)}), pass("ID ◆", {block(2)})};
    EXPECT_EQ(r.coverPass(true), 1);
    EXPECT_EQ(r.coverPass(false), 0);
}

TEST(LineResultsTest, PasteDataCountsOnlyWhenAligned) {
    OCRLineResult r;
    r.passes = {"code A1O2", "code A1O2"};
    r.paste = {pass("code ◆", {block(0)})}; // one short
    EXPECT_FALSE(r.aligned());
    EXPECT_EQ(r.maskedPasses(), (QStringList{u("code ◆"), u("code ◆")}));
    EXPECT_FALSE(r.pasteUsable(0));
    const LineCover cover = r.cover(false);
    EXPECT_EQ(cover.text, "code A1O2");
    EXPECT_TRUE(cover.blocks.isEmpty());
    EXPECT_FALSE(cover.confident);

    // A pass without a token is usable whatever its paste pass holds.
    OCRLineResult plain;
    plain.passes = {"hello"};
    plain.paste = {pass("hello", {}, 3)};
    EXPECT_TRUE(plain.pasteUsable(0));
    EXPECT_EQ(plain.cover(false), (LineCover{"hello", {}, true}));

    // Nothing read, or only blanks: not confident.
    EXPECT_EQ(OCRLineResult().cover(true), LineCover());
    OCRLineResult blank;
    blank.passes = {"  ", " "};
    EXPECT_FALSE(blank.cover(false).confident);
    EXPECT_TRUE(OCRLineResult().maskedPasses().isEmpty());
    EXPECT_EQ(OCRLineResult().coverPass(true), 0);
}

OCRLineResult line(QStringList passes, const char* first, std::optional<QRectF> box, QList<PastePass> paste = {}) {
    OCRLineResult r;
    r.passes = passes;
    r.first = u(first);
    r.box = box;
    r.heightPx = 20;
    r.paste = paste;
    return r;
}

TEST(LineResultsTest, CombiningTheLinesOfAParagraph) {
    EXPECT_EQ(OCRLineResult::combined({}), OCRLineResult());
    const OCRLineResult a = line({"Hello wor-", "Hello wor-", "Hello wor-"}, "Hello wor-", QRectF(0, 0.5, 1, 0.1),
                                 {pass("Hello wor-", {}, 0, QRectF(0, 0, 50, 20)), pass("Hello wor-"),
                                  pass("Hello wor-")});
    const OCRLineResult b = line({"ld K1O", "ld KlO"}, "ld K1O", QRectF(0, 0.3, 0.5, 0.1),
                                 {pass("ld ◆", {block(5)}, 0, QRectF(0, 25, 40, 20)), pass("ld ◆", {block(6)}, 1)});
    EXPECT_EQ(OCRLineResult::combined({a}), a);

    OCRLineResult withSecond = b;
    withSecond.second = QString("Id K1O");
    const OCRLineResult c = OCRLineResult::combined({a, withSecond});
    EXPECT_EQ(c.passes, (QStringList{"Hello wor-ld K1O", "Hello wor-ld KlO"})); // the fewer passes
    EXPECT_EQ(c.first, "Hello wor-ld K1O");
    EXPECT_EQ(c.second, QString("Hello wor-Id K1O")); // a line without one lends its first
    EXPECT_EQ(c.heightPx, 20);
    ASSERT_TRUE(c.box);
    EXPECT_NEAR(c.box->top(), 0.3, 1e-12);
    EXPECT_NEAR(c.box->bottom(), 0.6, 1e-12);
    ASSERT_EQ(c.paste.size(), 2);
    EXPECT_EQ(c.paste[0], pass("Hello wor-ld ◆", {block(5)}, 0, QRectF(0, 0, 50, 45)));
    EXPECT_EQ(c.paste[1], pass("Hello wor-ld ◆", {block(6)}, 1));
    EXPECT_EQ(c.parts.size(), 2u);
    EXPECT_EQ(OCRLineResult::combined({a, b}).second, std::nullopt);

    // A line without a box leaves the paragraph without one; a line
    // without aligned paste data leaves it without any.
    OCRLineResult unboxed = b;
    unboxed.box.reset();
    unboxed.paste.removeLast();
    unboxed.pasteFallback = true;
    const OCRLineResult d = OCRLineResult::combined({a, unboxed});
    EXPECT_EQ(d.box, std::nullopt);
    EXPECT_TRUE(d.paste.isEmpty());
    EXPECT_TRUE(d.pasteFallback);
}

TEST(LineResultsTest, ACombinedCoverJoinsItsParts) {
    const QStringList near = {"Hello wonderful world", "Hello wonderfull world", "Hallo wonderful world"};
    const QStringList agreed = {"Every pass agrees", "Every pass agrees", "Every pass agrees"};
    const OCRLineResult first = line(near, "", std::nullopt);
    const OCRLineResult second = line(agreed, "", std::nullopt);
    const OCRLineResult withToken =
        line({"see K1O", "see K1O", "see KlO"}, "", std::nullopt,
             {pass("see ◆", {block(1)}), pass("see ◆", {block(2)}), pass("see ◆", {block(3)})});

    EXPECT_TRUE(first.cover(true).confident); // decided by the near pick
    const LineCover one = OCRLineResult::combined({first, second, withToken}).cover(true);
    EXPECT_EQ(one.text, "Hello wonderful world Every pass agrees see K1O");
    EXPECT_EQ(one.blocks, QList<PixelBlock>{block(1)});
    EXPECT_TRUE(one.confident);
    // Two near picks in one paragraph are too many.
    EXPECT_FALSE(OCRLineResult::combined({first, second, first}).cover(true).confident);
    // Without two-of-three each part must agree by itself.
    EXPECT_FALSE(OCRLineResult::combined({first, second}).cover(false).confident);
    EXPECT_TRUE(OCRLineResult::combined({second, second}).cover(false).confident);
}

// A candidate whose characters stand at the given crop-normalised x ranges,
// rows 0.1 to 0.9 of the crop (origin bottom left).
Platform::RecognizedText candidate(const QString& text, const QList<std::pair<double, double>>& xs) {
    Platform::RecognizedText out{text, 1.0f, {}};
    const QList<Text::Range> chars = Text::characterRanges(text);
    for (qsizetype i = 0; i < chars.size() && i < xs.size(); ++i)
        if (xs[i].second > xs[i].first)
            out.glyphs.append({chars[i].location, chars[i].length,
                               QRectF(xs[i].first, 0.1, xs[i].second - xs[i].first, 0.8)});
    return out;
}

// The slot mapping of a stack that is the slot itself.
const SlotMap kWholeSlot{320, 20, QRectF(0, 0, 320, 20)};
// A crop at (100, 50) of the source, padded by 10 on each side, 20 high.
const CropGeometry kGeometry{100, 50, 10, 320, 20};
const QRectF kLine(100, 50, 300, 20);
const QSizeF kImage(1000, 200);

// Characters 20 pixels wide every 30 pixels from x 10 of the crop.
QList<std::pair<double, double>> evenly(int count) {
    QList<std::pair<double, double>> xs;
    for (int i = 0; i < count; ++i)
        xs.append({(10.0 + 30 * i) / 320, (30.0 + 30 * i) / 320});
    return xs;
}

StackedText stacked(const Platform::RecognizedText& c) { return {c.text, QRectF(0, 0, 1, 1), c, kWholeSlot}; }

TEST(LineResultsTest, PasteScanOfOneObservation) {
    // "code A1B2O": the token is characters 5 to 9, source x 250 to 390.
    const StackedText code = stacked(candidate("code A1B2O", evenly(10)));
    const ReadingGlyphs::Fixed asRead{"code A1B2O", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}};
    const PasteScan scan = pasteScan(code, asRead, kGeometry, kLine, kImage);
    EXPECT_EQ(scan.masked, u("code ◆"));
    EXPECT_EQ(scan.blocks, (QList<PixelBlock>{{QRectF(250, 48, 140, 24), "A1B2O"}}));
    EXPECT_EQ(scan.unusable, 0);

    // No token: the text as it is.
    EXPECT_EQ(pasteScan(stacked(candidate("plain", evenly(5))), {"plain", {0, 1, 2, 3, 4}}, kGeometry, kLine, kImage),
              (PasteScan{"plain", {}, 0}));

    // A checked text that dropped a blank: its offsets find the token's
    // characters in the recognised text (source x 220 to 300).
    const StackedText minus = stacked(candidate("- 5 K1O", evenly(7)));
    const PasteScan shifted =
        pasteScan(minus, ReadingGlyphs::Fixed{"-5 K1O", {0, 2, 3, 4, 5, 6}}, kGeometry, kLine, kImage);
    EXPECT_EQ(shifted.masked, u("-5 ◆"));
    EXPECT_EQ(shifted.blocks, (QList<PixelBlock>{{QRectF(220, 48, 80, 24), "K1O"}}));
    // Offsets that do not fit the text: the recognised text is scanned.
    const PasteScan unmapped = pasteScan(minus, ReadingGlyphs::Fixed{"-5 K1O", {0, 2}}, kGeometry, kLine, kImage);
    EXPECT_EQ(unmapped.masked, u("- 5 ◆"));
    EXPECT_EQ(unmapped.blocks.size(), 1);

    // A token the recogniser has no box for, or a box too narrow to be it.
    const PasteScan noBox = pasteScan(stacked(candidate("code A1B2O", evenly(5))), asRead, kGeometry, kLine, kImage);
    EXPECT_EQ(noBox, (PasteScan{u("code ◆"), {}, 1}));
    QList<std::pair<double, double>> squeezed = evenly(5);
    for (int i = 0; i < 5; ++i)
        squeezed.append({200.0 / 320 + i * 0.001, 200.0 / 320 + i * 0.001 + 0.0005});
    const PasteScan narrow = pasteScan(stacked(candidate("code A1B2O", squeezed)), asRead, kGeometry, kLine, kImage);
    EXPECT_EQ(narrow, (PasteScan{u("code ◆"), {}, 1}));
}

class LineResultsSimTest : public SimTest {};

TEST_F(LineResultsSimTest, ATokenFoundInAStackComesBackToItsSourcePixels) {
    // The source: a line reading "A1B2O" as a block at x 100-250, y 40-60.
    QImage source(400, 100, QImage::Format_ARGB32);
    source.fill(Qt::white);
    QPainter(&source).fillRect(QRect(100, 40, 150, 20), QColor(0, 150, 0));
    sim().textRecognition().addBlock(QColor(0, 150, 0), "A1B2O");
    sim().textRecognition().addBlock(QColor(150, 0, 0), "above");

    // Its crop (90, 35, 200, 30) padded by 10 on each side, stacked under
    // another crop.
    const QRect cut(90, 35, 200, 30);
    const auto padded = paddedWithEdgeColor(source.copy(cut), 10);
    ASSERT_TRUE(padded);
    QImage other(300, 16, QImage::Format_ARGB32);
    other.fill(Qt::white);
    QPainter(&other).fillRect(QRect(5, 3, 100, 10), QColor(150, 0, 0));
    QList<double> calls;
    const auto read = recognizeStacked({other, *padded}, {}, {}, calls);
    ASSERT_TRUE(read);
    ASSERT_EQ((*read)[1].size(), 1);
    const StackedText& seen = (*read)[1][0];

    const CropGeometry geometry{double(cut.x()), double(cut.y()), 10, double(padded->width()), double(cut.height())};
    const PasteScan scan = pasteScan(seen, {seen.text, {0, 1, 2, 3, 4}}, geometry, QRectF(100, 40, 150, 20),
                                     QSizeF(source.size()));
    EXPECT_EQ(scan.masked, u("◆"));
    ASSERT_EQ(scan.blocks.size(), 1);
    // The line's rows widened by 2 pixels each way, the block's columns.
    EXPECT_EQ(scan.blocks[0], (PixelBlock{QRectF(100, 38, 150, 24), "A1B2O"}));
}

} // namespace
