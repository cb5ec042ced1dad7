// What screen translation puts out: the PNG of a 2560 x 1440 capture (the
// work copy, save and done move off the main thread) and the translated
// image of a 1000 x 600 capture with twenty painted blocks.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPainter>

#include <malloc.h>

#include <benchmark/benchmark.h>

#include "ProcessMemory.h"
#include "Zephlet/Painting/PaintLayout.h"
#include "Zephlet/Screen/CaptureOutput.h"
#include "Zephlet/CaptureView/CaptureTranslationLayout.h"
#include "Zephlet/Screen/PinWindow.h"
#include "Platform/Sim/SimServices.h"
#include "SimOnce.h"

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
    QList<QRectF> covers;
    for (const PaintBlock& b : blocks)
        covers.append(b.rect);
    for (auto _ : state) {
        auto out = CaptureTranslationLayout::render(image, 1, blocks, covers);
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_TranslatedImage1000x600)->Unit(benchmark::kMillisecond);

// Twenty pins of 1000 x 600-point captures at 2x opened, painted and
// closed: the process's memory afterwards, against where it started (goal:
// within 5 %). A first round warms the toolkit's caches so that they are
// not counted as a leak.
void BM_TwentyPinsOpenedAndClosed(benchmark::State& state) {
    installSimServicesOnce();
    const QImage image = screenLike(2000, 1200);
    auto round = [&](double* peakMiB) {
        for (int i = 0; i < 20; ++i) {
            PinWindow* pin = PinWindow::pin(image, QSizeF(1000, 600), QRectF(20 * i, 20 * i, 1000, 600));
            pin->repaint();
        }
        QApplication::processEvents();
        if (peakMiB) *peakMiB = residentMiB();
        const auto open = PinWindow::pinned();
        for (const QPointer<PinWindow>& pin : open)
            if (pin) pin->unpin();
        // The pins go on the scheduler's next turn (virtual time here).
        Platform::Sim::SimServices::current()->time().runPending();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
        malloc_trim(0);
    };
    round(nullptr);
    const double before = residentMiB();
    double peak = 0;
    for (auto _ : state) {
        round(&peak);
        if (qEnvironmentVariableIsSet("ZL_BENCH_TRACE")) std::fprintf(stderr, "after round: %.1f MiB\n", residentMiB());
    }
    const double after = residentMiB();
    state.counters["start_MB"] = before;
    state.counters["peak_MB"] = peak;
    state.counters["growth_pct"] = before > 0 ? 100.0 * (after - before) / before : 0;
    state.counters["open_after"] = double(PinWindow::pinned().size());
}
BENCHMARK(BM_TwentyPinsOpenedAndClosed)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
