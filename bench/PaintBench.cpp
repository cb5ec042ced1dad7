// Translation painting: laying out a chat window's 60 segments (Latin and
// CJK, a fifth truncated), one block, cutting a 2,000-character
// translation, and drawing 60 blocks into a 1440 x 900 overlay. Targets:
// layout <= 10 ms, one block <= 0.5 ms, the cut <= 2 ms, drawing <= 5 ms.
// A repaint lays out the texts it measured before (the plain benchmarks);
// the "NewTexts" ones give every iteration texts never measured.
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "Zephlet/Painting/PaintDrawing.h"
#include "Zephlet/Painting/PaintLayout.h"

namespace {

struct Chat {
    QList<Segment> segments;
    QHash<QString, QString> translations;
};

const Chat& chat() {
    static const Chat c = [] {
        PaintFont::setFamilyForTesting(QStringLiteral("DejaVu Sans"));
        Chat out;
        for (int i = 0; i < 60; ++i) {
            Segment s;
            s.id = QString::number(i);
            const bool cjk = i % 2;
            s.text = cjk ? QStringLiteral("今天下午三点开会讨论新的计划") : QStringLiteral("See you at the meeting at three");
            const double x = (i % 3 == 0) ? 760 : 40;
            s.frame = QRectF(x, 20 + i * 14.5, cjk ? 280 : 300, 20);
            s.lineHeight = 20;
            s.space = QRectF(x, s.frame.top(), 600, 28);
            s.roomBelow = 4;
            s.colors = SegmentColors{{240, 240, 240}, {20, 20, 20}};
            out.segments.append(s);
            // A fifth get translations too long for their line.
            const QString text = cjk ? QStringLiteral("Meeting this afternoon at three to discuss the new plan")
                                     : QStringLiteral("下午三点会议见");
            out.translations.insert(s.id, i % 5 == 0 ? text.repeated(4) : text);
        }
        return out;
    }();
    return c;
}

void BM_LayoutChat(benchmark::State& state) {
    const Chat& c = chat();
    for (auto _ : state) benchmark::DoNotOptimize(PaintLayout::layout(c.segments, c.translations, QSizeF(1440, 900)));
}
BENCHMARK(BM_LayoutChat)->Unit(benchmark::kMillisecond);

// Every translation new to the layout (a mark of the iteration after it).
void BM_LayoutChatNewTexts(benchmark::State& state) {
    const Chat& c = chat();
    long round = 0;
    for (auto _ : state) {
        QHash<QString, QString> fresh;
        for (auto it = c.translations.begin(); it != c.translations.end(); ++it)
            fresh.insert(it.key(), it.value() + QStringLiteral(" %1").arg(++round));
        benchmark::DoNotOptimize(PaintLayout::layout(c.segments, fresh, QSizeF(1440, 900)));
    }
}
BENCHMARK(BM_LayoutChatNewTexts)->Unit(benchmark::kMillisecond);

void BM_OneBlock(benchmark::State& state) {
    const Chat& c = chat();
    for (auto _ : state)
        benchmark::DoNotOptimize(PaintLayout::block({c.segments[1]}, c.translations, 16, c.segments, 900));
}
BENCHMARK(BM_OneBlock)->Unit(benchmark::kMicrosecond);

void BM_Truncate2000(benchmark::State& state) {
    Segment s = chat().segments[2];
    const QString text = QStringLiteral("a word or two ").repeated(143);
    const PaintText full = PaintLayout::compose({s}, {{s.id, text}}, 16, false, 300, true);
    for (auto _ : state) benchmark::DoNotOptimize(PaintLayout::truncated(full, 300, 60));
}
BENCHMARK(BM_Truncate2000)->Unit(benchmark::kMillisecond);

void BM_Truncate2000NewTexts(benchmark::State& state) {
    Segment s = chat().segments[2];
    const QString text = QStringLiteral("a word or two ").repeated(143);
    long round = 0;
    for (auto _ : state) {
        const QString marked = QString::number(++round) + text;
        const PaintText full = PaintLayout::compose({s}, {{s.id, marked}}, 16, false, 300, true);
        benchmark::DoNotOptimize(PaintLayout::truncated(full, 300, 60));
    }
}
BENCHMARK(BM_Truncate2000NewTexts)->Unit(benchmark::kMillisecond);

void BM_Draw60Blocks(benchmark::State& state) {
    const Chat& c = chat();
    const QList<PaintBlock> blocks = PaintLayout::layout(c.segments, c.translations, QSizeF(1440, 900));
    QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        image.fill(Qt::transparent);
        QPainter painter(&image);
        for (const PaintBlock& b : blocks) PaintDrawing::block(painter, b, 1);
    }
    state.counters["blocks"] = double(blocks.size());
}
BENCHMARK(BM_Draw60Blocks)->Unit(benchmark::kMillisecond);

} // namespace
