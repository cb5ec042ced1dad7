// The watch's frame work: a sample that changed nothing, its change test
// alone (also at 2x), a delivered frame (grid, row profile, scroll
// estimate, picture copy), a fresh frame picture's memory, the main
// thread's intake and final merge, and the message-area search, on a
// 1920 x 1080 window. The allocator runs with the program's settings (its
// language recogniser fixes the trim threshold, which keeps every
// picture-sized block a mapping of its own).
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>

#include "Platform/Linux/Cld2LanguageRecognition.h"
#include "SimOnce.h"
#include "Zephlet/Watch/FrameDiff.h"
#include "Zephlet/Watch/FramePicture.h"
#include "Zephlet/Watch/FrameSink.h"
#include "Zephlet/Watch/MessageArea.h"
#include "Zephlet/Watch/NullWatch.h"
#include "Zephlet/Watch/WatchPipeline.h"

namespace {

// A chat window: a list column, a conversation of word-like blocks, lines
// 30 pixels apart starting `scrolled` pixels up.
QImage window(int scrolled = 0) {
    QImage out(1920, 1080, QImage::Format_RGB32);
    out.fill(QColor(245, 245, 245));
    QPainter p(&out);
    p.fillRect(QRect(360, 0, 1, 1080), QColor(200, 200, 200));
    p.fillRect(QRect(360, 60, 1560, 1), QColor(200, 200, 200));
    p.fillRect(QRect(360, 960, 1560, 1), QColor(200, 200, 200));
    for (int line = 0; line < 60; ++line) {
        const int y = 70 + line * 30 - scrolled;
        if (y < 62 || y > 940) continue;
        for (int word = 0; word < 3 + (line * 7) % 9; ++word)
            p.fillRect(QRect(400 + word * 110 + (line * 13) % 40, y, 60 + (word * 17 + line) % 40, 16),
                       QColor(30 + (line * 5) % 60, 30, 30));
    }
    return out;
}

// The allocator as the program sets it.
void programAllocator() { static const Platform::Linux::Cld2LanguageRecognition recogniser; }

BgraView view(const QImage& image) { return {image.constBits(), image.width(), image.height(), image.bytesPerLine()}; }

void BM_UnchangedSample(benchmark::State& state) {
    installSimServicesOnce();
    const QImage image = window();
    FrameSink sink(1, 1, QSizeF(1920, 1080));
    sink.process(view(image), 0);
    double now = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(sink.process(view(image), now += 0.25));
}
BENCHMARK(BM_UnchangedSample)->Unit(benchmark::kMillisecond);

// The change test alone, as the sink makes it: the window at scale 1
// (1920 x 1080 pixels, step 2) and at 2 (3840 x 2160, step 4).
void BM_LumaGrid(benchmark::State& state) {
    const int scale = int(state.range(0));
    const QImage image = scale == 1 ? window() : window().scaled(1920 * scale, 1080 * scale);
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameDiff::lumaGrid(view(image), 32, 24, 2 * scale));
}
BENCHMARK(BM_LumaGrid)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_DeliveredFrame(benchmark::State& state) {
    installSimServicesOnce();
    programAllocator();
    const QImage a = window();
    const QImage b = window(90);
    FrameSink sink(1, 1, QSizeF(1920, 1080));
    sink.process(view(a), 0);
    double now = 0;
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        auto frame = sink.process(view(flip ? b : a), now += 0.25);
        if (!frame || !frame->shift) state.SkipWithError("no scrolled frame");
        benchmark::DoNotOptimize(frame);
    }
}
BENCHMARK(BM_DeliveredFrame)->Unit(benchmark::kMillisecond);

// A new frame's picture, written whole and let go, as each frame's is:
// from the allocator (0) or as a frame picture (1). The difference is the
// page faults of fresh memory.
void BM_FreshFramePicture(benchmark::State& state) {
    programAllocator();
    const bool framePicture = state.range(0) == 1;
    for (auto _ : state) {
        QImage picture = framePicture ? FramePicture::blank(1920, 1080) : QImage(1920, 1080, QImage::Format_RGB32);
        std::memset(picture.bits(), 0x55, std::size_t(picture.sizeInBytes()));
        benchmark::DoNotOptimize(picture.constBits());
    }
}
BENCHMARK(BM_FreshFramePicture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

Segment line(int i) {
    Segment s;
    s.text = QStringLiteral("message line %1").arg(i);
    s.frame = QRectF(400, 70 + i * 22, 500, 16);
    s.id = Segment::makeID(s.text, s.frame);
    s.confident = true;
    s.lineHeight = 16;
    return s;
}

// The conversation pane of the window, watched.
WatchedWindow conversation() {
    WatchedWindow w;
    w.frame = QRectF(0, 0, 1920, 1080);
    w.selection = WatchSelection::pane(QRectF(360, 60, 1560, 900));
    return w;
}

std::shared_ptr<WatchPipeline> watching(Reading& reading, Painting& painting, const WatchedWindow& w) {
    auto pipeline = std::make_shared<WatchPipeline>(reading, painting);
    pipeline->reset(w);
    return pipeline;
}

void BM_IntakeFortyShownThreeChanges(benchmark::State& state) {
    installSimServicesOnce();
    NoReading reading;
    NoPainting painting;
    const WatchedWindow w = conversation();
    const auto pipeline = watching(reading, painting, w);
    QMap<QString, Segment> shown;
    for (int i = 0; i < 40; ++i)
        shown.insert(line(i).id, line(i));
    const QImage image = window();
    Frame frame;
    frame.image = image;
    frame.scale = 1;
    // Three changes across five lines.
    frame.changed = {QRectF(380, 70, 600, 40), QRectF(380, 70 + 2 * 22, 600, 20), QRectF(380, 70 + 3 * 22, 600, 40)};
    Frame old = frame;
    old.changed = {};
    for (auto _ : state) {
        state.PauseTiming();
        pipeline->shown = shown;
        pipeline->pendingChanged.clear();
        pipeline->pendingFrame = old;
        pipeline->readingNow = true; // no read starts
        state.ResumeTiming();
        pipeline->frameArrived(frame, w);
    }
}
BENCHMARK(BM_IntakeFortyShownThreeChanges)->Unit(benchmark::kMillisecond);

void BM_FinalMergeThirty(benchmark::State& state) {
    installSimServicesOnce();
    NoReading reading;
    NoPainting painting;
    const WatchedWindow w = conversation();
    const auto pipeline = watching(reading, painting, w);
    QList<Segment> read;
    for (int i = 0; i < 30; ++i)
        read.append(line(i));
    Frame frame;
    frame.image = window();
    frame.scale = 1;
    const QList<QRectF> changed = {QRectF(360, 60, 1560, 900)};
    for (auto _ : state)
        pipeline->took(read, frame, changed, frame.at);
}
BENCHMARK(BM_FinalMergeThirty)->Unit(benchmark::kMillisecond);

void BM_MessageAreaFind(benchmark::State& state) {
    const QImage image = window();
    QList<QRectF> text;
    for (int i = 0; i < 30; ++i)
        text.append(line(i).frame);
    for (auto _ : state)
        benchmark::DoNotOptimize(MessageArea::find(image, 1, text));
}
BENCHMARK(BM_MessageAreaFind)->Unit(benchmark::kMillisecond);

} // namespace
