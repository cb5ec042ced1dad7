// The translation side of the watch on a 1920 x 1080 chat: a repaint with
// rooms cached, the first room measurement, following a scroll, carrying a
// resize, and the worth test's cache hit.
//
//   ./build/bench/zephlet_bench --benchmark_filter=WatchPipeline
//
// Targets: repaint (60 shown, 40 translated, rooms cached) <= 1 ms; first
// measurement of 40 segments <= 5 ms; follow (200 shown, 100 parked) <=
// 0.2 ms; carry of 40 segments <= 40 ms; worthCovering hit <= 1 us.
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "SimOnce.h"
#include "Zephlet/Watch/NullWatch.h"
#include "Zephlet/Watch/WatchPipeline.h"

namespace {

// Lines of word-like blocks 30 pixels apart, each line a segment.
QImage window(QList<QRectF>* lines, int width = 1920, int count = 60) {
    QImage out(width, 1080, QImage::Format_RGB32);
    out.fill(QColor(245, 245, 245));
    QPainter p(&out);
    for (int line = 0; line < count; ++line) {
        const int y = 20 + line * 17;
        int x = 400;
        for (int word = 0; word < 3 + (line * 7) % 9; ++word) {
            const int w = 60 + (word * 17 + line) % 40;
            p.fillRect(QRect(x, y, w, 12), QColor(30, 30, 30));
            x += w + 10;
        }
        if (lines) lines->append(QRectF(400, y - 1, x - 410, 14));
    }
    return out;
}

struct Scene {
    NoReading reading;
    NoPainting painting;
    std::shared_ptr<WatchPipeline> pipeline = std::make_shared<WatchPipeline>(reading, painting);
    QList<Segment> segments;

    // `shown` segments over a rendered window, the first `translated` of
    // them with a cached translation.
    Scene(int shown, int translated) {
        installSimServicesOnce();
        QList<QRectF> lines;
        const QImage image = window(&lines, 1920, std::min(shown, 60));
        WatchedWindow w;
        w.frame = QRectF(0, 0, 1920, 1080);
        pipeline->reset(w);
        pipeline->syncCacheLanguage();
        for (int i = 0; i < shown; ++i) {
            Segment s;
            s.text = QStringLiteral("message line number %1 of the chat").arg(i);
            s.frame = lines[i % lines.size()].translated(0, 0.001 * i);
            s.id = Segment::makeID(s.text, s.frame);
            s.confident = true;
            s.lineHeight = 14;
            s.colors = SegmentColors{{245, 245, 245}, {30, 30, 30}};
            pipeline->shown.insert(s.id, s);
            if (i < translated) {
                pipeline->cache.insert(s.translationKey(), QStringLiteral("línea número %1 del chat").arg(i));
                pipeline->recognizedAt.insert(s.translationKey(), QDateTime::currentDateTimeUtc());
            }
            segments.append(s);
        }
        Frame f;
        f.image = image;
        f.at = QDateTime::currentDateTimeUtc();
        pipeline->roomFrame = f;
    }
    ~Scene() { pipeline->reset(std::nullopt); }
};

void BM_WatchPipelineRepaintRoomsCached(benchmark::State& state) {
    Scene scene(60, 40);
    scene.pipeline->repaint();
    for (auto _ : state)
        scene.pipeline->repaint();
}
BENCHMARK(BM_WatchPipelineRepaintRoomsCached)->Unit(benchmark::kMillisecond);

void BM_WatchPipelineFirstRooms(benchmark::State& state) {
    Scene scene(40, 40);
    QHash<QString, QString> translated;
    for (const Segment& s : scene.segments)
        translated.insert(s.id, QStringLiteral("x"));
    for (auto _ : state) {
        scene.pipeline->rooms.reset();
        benchmark::DoNotOptimize(scene.pipeline->withRooms(scene.segments, translated));
    }
}
BENCHMARK(BM_WatchPipelineFirstRooms)->Unit(benchmark::kMillisecond);

void BM_WatchPipelineFollow(benchmark::State& state) {
    Scene scene(200, 100);
    const auto shown = scene.pipeline->shown;
    QMap<QString, WatchPipeline::Parked> parked;
    for (int i = 0; i < 100; ++i) {
        Segment s = scene.segments[i];
        s.frame.translate(0, -2000);
        s.id = Segment::makeID(s.text, s.frame);
        parked.insert(s.id, {s, QDateTime::currentDateTimeUtc()});
    }
    FrameShift shift;
    shift.dy = 1;
    shift.top = 0;
    shift.bottom = 1080;
    shift.left = 0;
    shift.right = 1920;
    scene.pipeline->window.reset(); // no paint: the pass itself
    for (auto _ : state) {
        state.PauseTiming();
        scene.pipeline->shown = shown;
        scene.pipeline->parked = parked;
        state.ResumeTiming();
        scene.pipeline->follow(shift);
    }
}
BENCHMARK(BM_WatchPipelineFollow)->Unit(benchmark::kMicrosecond);

void BM_WatchPipelineCarry(benchmark::State& state) {
    Scene scene(40, 40);
    const auto shown = scene.pipeline->shown;
    Frame old = *scene.pipeline->roomFrame;
    Frame now;
    now.image = window(nullptr, 1600, 40);
    now.at = old.at.addSecs(1);
    for (auto _ : state) {
        state.PauseTiming();
        scene.pipeline->shown = shown;
        state.ResumeTiming();
        benchmark::DoNotOptimize(scene.pipeline->carry(old, now));
    }
}
BENCHMARK(BM_WatchPipelineCarry)->Unit(benchmark::kMillisecond);

void BM_WatchPipelineWorthHit(benchmark::State& state) {
    Scene scene(60, 0);
    const Segment s = scene.segments[5];
    scene.pipeline->worthCovering(s);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.pipeline->worthCovering(s));
}
BENCHMARK(BM_WatchPipelineWorthHit)->Unit(benchmark::kMicrosecond);

} // namespace
