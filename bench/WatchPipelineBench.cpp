// The translation side of the watch on a 1920 x 1080 chat: a repaint with
// rooms cached, the first room measurement, following a scroll, carrying a
// resize, and the worth test's cache hit; and how soon a new message of a
// chat is read, in a still chat and in one that scrolls with each message.
//
//   ./build/bench/zephlet_bench --benchmark_filter=WatchPipeline
//
// Targets: repaint (60 shown, 40 translated, rooms cached) <= 1 ms; first
// measurement of 40 segments <= 5 ms; follow (200 shown, 100 parked) <=
// 0.2 ms; carry of 40 segments <= 40 ms; worthCovering hit <= 1 us; a new
// message read in a scrolling chat no later than in a still one (counter
// "read_s").
#include <QImage>

#include <algorithm>
#include <optional>
#include <QPainter>

#include <benchmark/benchmark.h>

#include "Foundation/SerialQueue.h"
#include "SimOnce.h"
#include "Zephlet/Reading/ReadingLayout.h"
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

// A reader that costs, on virtual time, what the band reader costs on a
// quiet machine for the bands it would read (3 ms a row of pixels: a
// 480-row chat read whole takes 1.4 s, a new line with its margin 0.5 s),
// and finds the posted line where a band takes it in.
class BandCostReader final : public Reading {
public:
    Segment line;
    Task<QList<Segment>> read(Frame frame, WatchedWindow, std::function<void(const QList<Segment>&)>,
                              CancelToken token) override {
        const QList<ReadingLayout::Band> bands = ReadingLayout::bands(frame.changed, frame.scale, frame.image.width(),
                                                                      frame.image.height(), 96, 0.6);
        double rows = 0;
        bool found = false;
        for (const ReadingLayout::Band& b : bands) {
            rows += b.rect.height();
            found = found || b.rect.contains(line.frame.center());
        }
        co_await sleepFor(rows * 0.003, token);
        co_return found ? QList<Segment>{line} : QList<Segment>{};
    }
};

// A 640 x 480 chat (its message area known, a scroll bar beside it) gets
// a new message per iteration. Still: the line appears. Scrolling: the
// scroll bar's thumb changes first, then the list scrolls by the line's
// height a quarter of a second later, the line entering at the bottom. The
// counter is the virtual time from the first frame that shows the message
// to its line read and shown.
void BM_WatchPipelineNewMessage(benchmark::State& state) {
    installSimServicesOnce();
    auto& time = Platform::Sim::SimServices::current()->time();
    const bool scrolling = state.range(0) == 1;
    BandCostReader reader;
    NoPainting painting;
    auto pipeline = std::make_shared<WatchPipeline>(reader, painting);
    pipeline->areaQueue = std::make_shared<SerialQueue>(QStringLiteral("bench.watch.area"));
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(Qt::white);
    WatchedWindow w;
    w.frame = QRectF(0, 0, 640, 480);
    pipeline->reset(w);
    pipeline->area = QRectF(0, 0, 625, 446);
    pipeline->areaGuessed = false;
    const auto pass = [&](double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.01) {
            time.advance(0.01);
            pipeline->areaQueue->drain(10);
            time.runPending();
        }
    };
    const auto frame = [&](const QList<QRectF>& changed, std::optional<FrameShift> shift) {
        Frame f;
        f.image = picture;
        f.changed = changed;
        f.shift = shift;
        f.at = Platform::clock().now();
        pipeline->frameArrived(f, w);
    };
    const auto shownText = [&](const QString& text) {
        return std::any_of(pipeline->shown.cbegin(), pipeline->shown.cend(),
                           [&](const Segment& s) { return s.text == text; });
    };
    int message = 0;
    double total = 0;
    for (auto _ : state) {
        const QString text = QStringLiteral("message %1").arg(++message);
        const QRectF at = scrolling ? QRectF(12, 404, 300, 24) : QRectF(12, 60 + 36 * (message % 8), 300, 24);
        reader.line.text = text;
        reader.line.frame = at;
        reader.line.id = Segment::makeID(text, at);
        reader.line.confident = true;
        reader.line.lineHeight = 24;
        const double start = time.monotonic();
        if (scrolling) {
            frame({QRectF(620, 120, 20, 20), QRectF(620, 400, 20, 60)}, std::nullopt);
            pass(0.25);
            frame({QRectF(0, 398, 640, 36)}, FrameShift{44, 21, 433, 0, 640, {}, {}});
        } else {
            frame({at.adjusted(-12, -6, 328, 6)}, std::nullopt);
        }
        while (!shownText(text) && time.monotonic() - start < 10)
            pass(0.01);
        total += time.monotonic() - start;
        state.PauseTiming();
        pass(2);
        state.ResumeTiming();
    }
    state.counters["read_s"] = benchmark::Counter(total / std::max(message, 1));
    pipeline->reset(std::nullopt);
    pass(1);
}
BENCHMARK(BM_WatchPipelineNewMessage)->Arg(0)->Arg(1)->ArgNames({"scrolling"})->Iterations(8)->Unit(benchmark::kMillisecond);

} // namespace
