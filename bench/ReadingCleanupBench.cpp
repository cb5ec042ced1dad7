// The read-text clean-up and the glyph check on typical lines: they run for
// every line of every frame the watch reads, so their cost per line is what
// matters.
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "Platform/TextRecognitionEngine.h"
#include "Zephlet/Reading/GlyphCheck.h"
#include "Zephlet/Reading/JunkJudgement.h"
#include "Zephlet/Reading/LineStacks.h"
#include "Zephlet/Reading/ParagraphFold.h"
#include "Zephlet/Reading/PasteTokens.h"
#include "Zephlet/Reading/ReadingVote.h"
#include "Zephlet/Text/Text.h"

namespace {

// Three readings of one line that disagree in single characters: the order code's fourth character
// is 1, l and 1 and its fifth O, O and 0, while "Fridav" and "Pleasc" each stand against two
// correct readings.
const QStringList kReadings = {
    QStringLiteral("Please send the invoice for order AB1O-22 to billing before Friday"),
    QStringLiteral("Please send the invoice for order ABlO-22 to billing before Fridav"),
    QStringLiteral("Pleasc send the invoice for order AB10-22 to billing before Friday"),
};

void BM_VoteWithNearPick(benchmark::State& state) {
    // The readings are masked once, outside the timed loop, so the figure covers the vote alone;
    // the cost of masking is measured by BM_MaskPasteTokens.
    QStringList masked;
    for (const QString& r : kReadings)
        masked.append(ReadingText::maskPasteTokens(r));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingText::vote(masked, true));
}
BENCHMARK(BM_VoteWithNearPick);

void BM_MaskPasteTokens(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingText::maskPasteTokens(kReadings.first()));
}
BENCHMARK(BM_MaskPasteTokens);

void BM_JunkConsensus(benchmark::State& state) {
    // The two inputs differ only in the leading bullet and space, the rest of the line being the
    // same string.
    const QString a = QStringLiteral("• ") + kReadings.first();
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingText::junkConsensus(a, kReadings.first(), true));
}
BENCHMARK(BM_JunkConsensus);

void BM_FoldGroups(benchmark::State& state) {
    // 200 lines in 40 paragraphs of five wrapped lines.
    QList<ReadingLayout::Line> lines;
    for (int i = 0; i < 200; ++i) {
        // The fifth line of each paragraph is short, 300 pixels against 800, as the end of wrapped
        // text is.
        const bool last = i % 5 == 4;
        lines.append({QRectF(40, 20 + i * 24.0 + (i / 5) * 30, last ? 300 : 800, 20),
                      last ? QStringLiteral("and that is all.") : QStringLiteral("a line of text that wraps on"),
                      std::nullopt});
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingLayout::foldGroups(lines, 800, 0.8, {}, {}));
}
BENCHMARK(BM_FoldGroups);

void BM_GlyphCheckOneLine(benchmark::State& state) {
    // "Code C0DE and 1O1 here" in 30-pixel glyphs on a 1000-pixel line.
    QImage image(1000, 40, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    Platform::RecognizedText candidate{QStringLiteral("Code C0DE and 1O1 here"), 1.0f, {}};
    const QList<Text::Range> chars = Text::characterRanges(candidate.text);
    for (qsizetype i = 0; i < chars.size(); ++i) {
        const QRectF glyph(10 + i * 40.0, 8, 22, 24);
        // A space gets no ellipse and no glyph box but still uses up its 40-pixel slot, since the
        // position comes from i: the C of "C0DE" is character 5 and sits at 10 + 200 = 210.
        if (candidate.text[chars[i].location] == u' ') continue;
        painter.setBrush(Qt::black);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(glyph);
        candidate.glyphs.append({chars[i].location, chars[i].length,
                                 Platform::RecognitionBox::fromPixels(glyph, QSizeF(image.size()))});
    }
    // The painter has to let go of the image before the timed loop reads it; left alone it would
    // stay active until the function returns.
    painter.end();
    const ReadingOCR::CropGeometry whole{0, 0, 0, 1000, 40};
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingGlyphs::fixed(candidate, whole, QRectF(0, 0, 1000, 40), 30, image, {}, true));
}
BENCHMARK(BM_GlyphCheckOneLine);

void BM_PackStacks(benchmark::State& state) {
    QList<QSize> crops;
    // Widths cycle through seven values (1200 to 1800) and heights through three (60 to 100), so
    // the 300 crops repeat 21 different sizes.
    for (int i = 0; i < 300; ++i)
        crops.append(QSize(1200 + (i % 7) * 100, 60 + (i % 3) * 20));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingOCR::packStacks(crops));
}
BENCHMARK(BM_PackStacks);

} // namespace
