// What screen translation puts out: the PNG of a 2560 x 1440 capture (the
// work copy, save and done move off the main thread) and the translated
// image of a 1000 x 600 capture with twenty painted blocks.
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "Zephlet/Painting/PaintLayout.h"
#include "Zephlet/Screen/CaptureOutput.h"
#include "Zephlet/Screen/CaptureTranslationView.h"

namespace {

// Screen-like pixels: flat panels with lines of text, not noise.
QImage screenLike(int w, int h) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(246, 246, 246));
    QPainter p(&image);
    p.setPen(QColor(30, 30, 30));
    QFont f = p.font();
    f.setPixelSize(18);
    p.setFont(f);
    for (int y = 30; y < h; y += 28)
        p.drawText(20, y, QStringLiteral("The quick brown fox jumps over the lazy dog %1 times, then rests.").arg(y));
    p.fillRect(QRect(w / 2, 0, 6, h), QColor(200, 210, 230));
    return image;
}

void BM_CapturePng2560x1440(benchmark::State& state) {
    const QImage image = screenLike(2560, 1440);
    for (auto _ : state) {
        auto png = CaptureOutput::pngData(image, 2);
        benchmark::DoNotOptimize(png);
    }
}
BENCHMARK(BM_CapturePng2560x1440)->Unit(benchmark::kMillisecond);

void BM_TranslatedImage1000x600(benchmark::State& state) {
    const QImage image = screenLike(1000, 600);
    QList<Segment> segments;
    QHash<QString, QString> translations;
    for (int i = 0; i < 20; ++i) {
        Segment s;
        s.text = QStringLiteral("The quick brown fox jumps over the lazy dog %1").arg(i);
        s.frame = QRectF(20, 12 + i * 28, 500, 20);
        s.id = Segment::makeID(s.text, s.frame);
        s.lineHeight = 20;
        s.colors = SegmentColors{{246, 246, 246}, {30, 30, 30}};
        segments.append(s);
        translations.insert(s.id, QStringLiteral("El rápido zorro marrón salta sobre el perro perezoso %1").arg(i));
    }
    const QList<PaintBlock> blocks = PaintLayout::layout(segments, translations, QSizeF(1000, 600));
    for (auto _ : state) {
        auto out = CaptureTranslationView::render(image, 1, blocks);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_TranslatedImage1000x600)->Unit(benchmark::kMillisecond);

} // namespace
