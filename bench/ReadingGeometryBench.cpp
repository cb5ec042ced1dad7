// Ink and colour measures on one line of a large window image: each call
// reads only its own region, so its cost must not grow with the image.
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "Zephlet/Reading/InkMeasures.h"
#include "Zephlet/Reading/ReadingLayout.h"

namespace {

// A 2880 x 1800 window with 40 lines of word-like blocks.
const QImage& windowImage() {
    static const QImage image = [] {
        QImage out(2880, 1800, QImage::Format_ARGB32_Premultiplied);
        out.fill(QColor(250, 250, 250));
        QPainter p(&out);
        // Blocks are 150 wide with 30 between them and 24 high on a 44-pixel pitch. The last word
        // ends at 100 + 11 * 180 + 150 = 2230 and the last line at 40 + 39 * 44 + 24 = 1780, both
        // inside the image.
        for (int line = 0; line < 40; ++line)
            for (int word = 0; word < 12; ++word)
                p.fillRect(QRect(100 + word * 180, 40 + line * 44, 150, 24), QColor(30, 30, 30));
        return out;
    }();
    // Handed out by reference, so once the image has been drawn a call inside a timed loop neither
    // draws nor copies it.
    return image;
}

const QRectF kLine(90, 36 + 20 * 44, 2200, 32);
const QRectF kNext(90, 36 + 21 * 44, 2200, 32);

void BM_InkRows(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingLayout::inkRows(windowImage(), kLine));
}
void BM_InkPieces(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingLayout::inkPieces(windowImage(), kLine, 20));
}
void BM_InkExtent(benchmark::State& state) {
    // Exactly the second block across, 100 + 180 = 280, at the height of kLine.
    const QRectF word(280, kLine.y(), 150, kLine.height());
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingLayout::inkExtent(windowImage(), word, {0, 2880}, 16));
}
void BM_LastInk(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingLayout::lastInk(windowImage(), kLine, 2000));
}
void BM_BackgroundColor(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingLayout::backgroundColor(windowImage(), kLine, 2, 3));
}
void BM_SegmentColors(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingLayout::colors(windowImage(), kLine));
}
void BM_GapColor(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingLayout::gapColor(windowImage(), kLine, kNext));
}
void BM_InkCorrectedRects(benchmark::State& state) {
    QList<QRectF> lines;
    for (int line = 0; line < 40; ++line)
        lines.append(QRectF(90, 36 + line * 44, 2200, line % 7 ? 32 : 60));
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadingLayout::inkCorrectedRects(lines, windowImage()));
}

BENCHMARK(BM_InkRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InkPieces)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InkExtent)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LastInk)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BackgroundColor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SegmentColors)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GapColor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_InkCorrectedRects)->Unit(benchmark::kMicrosecond);

} // namespace
