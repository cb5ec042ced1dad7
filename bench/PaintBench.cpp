// Translation painting: laying out a chat window's 60 segments (Latin and
// CJK, a fifth truncated), one block, cutting a 2,000-character
// translation, and drawing 60 blocks into a 1440 x 900 overlay. Targets:
// layout <= 10 ms, one block <= 0.5 ms, the cut <= 2 ms, drawing <= 5 ms.
// A repaint lays out the texts it measured before (the plain benchmarks);
// the "NewTexts" ones give every iteration texts never measured. Also: one
// frame of the progress glow over those blocks (<= 1 ms), and the
// process's memory over 1,000 repaints (flat).
#include <QFile>
#include <QImage>
#include <QPainter>

#include <numeric>

#include <benchmark/benchmark.h>

#include "ProcessMemory.h"
#include "Platform/Sim/SimServices.h"
#include "SimOnce.h"
#include "Zephlet/Painting/OverlayPainting.h"
#include "Zephlet/Painting/OverlayView.h"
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

Platform::Sim::SimServices& sim() {
    installSimServicesOnce();
    return static_cast<Platform::Sim::SimServices&>(Platform::Services::shared());
}

// One turn step of the glow over a 1440 x 900 overlay holding the chat's
// blocks: the timer marks the ring's band and the view repaints what was
// marked (through its paint event, as on screen).
void BM_GlowFrame(benchmark::State& state) {
    const Chat& c = chat();
    sim();
    OverlayView view;
    view.resize(1440, 900);
    view.fadesIn = false;
    view.setBlocks(PaintLayout::layout(c.segments, c.translations, QSizeF(1440, 900)));
    view.applyGlow(WatchProgress::reading, ProgressLayout::ring(std::nullopt, QSizeF(1440, 900)));
    QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    view.render(&image);
    view.takeMarked();
    QRegion drawn;
    for (auto _ : state) {
        sim().time().advance(1.0 / 30);
        QRegion marked;
        for (const QRectF& r : view.takeMarked())
            marked += r.toAlignedRect();
        view.render(&image, marked.boundingRect().topLeft(), marked, QWidget::RenderFlags());
        drawn = marked;
    }
    const bool spinning = view.glowSpinning();
    view.applyGlow(WatchProgress::idle, std::nullopt);
    state.counters["band_px"] = double(std::accumulate(drawn.begin(), drawn.end(), 0LL, [](long long sum, const QRect& r) {
        return sum + (long long)r.width() * r.height();
    }));
    state.counters["spins_reading"] = spinning;
    state.counters["spins_idle"] = view.glowSpinning();
    view.stopTimers();
}
BENCHMARK(BM_GlowFrame)->Unit(benchmark::kMillisecond);

// 1,000 repaints of the chat through the painter, each with two
// translations new (as a watch gives them), drawn into an image: resident
// memory after the first 100 and after all 1,000 (MiB).
void BM_ThousandRepaintsMemory(benchmark::State& state) {
    const Chat& c = chat();
    Platform::WindowInfo info;
    info.ownerPid = 77;
    info.frame = QRectF(0, 0, 1440, 900);
    WatchedWindow window;
    window.pid = 77;
    window.windowID = sim().desktop().addWindow(info);
    window.frame = info.frame;
    QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
    double early = 0, late = 0;
    for (auto _ : state) {
        OverlayPainting painter(false);
        painter.fadesIn = false;
        QHash<QString, QString> translations = c.translations;
        for (int round = 1; round <= 1000; ++round) {
            for (int k = 0; k < 2; ++k) {
                const QString id = c.segments[(2 * round + k) % c.segments.size()].id;
                translations[id] = c.translations.value(id) + QStringLiteral(" %1").arg(round);
            }
            painter.paint(c.segments, translations, window, {});
            if (OverlayView* view = painter.view(window.windowID)) {
                image.fill(Qt::transparent);
                view->render(&image);
            }
            if (round == 100) early = residentMiB();
        }
        late = residentMiB();
        painter.stop();
    }
    state.counters["rss_100_MiB"] = early;
    state.counters["rss_1000_MiB"] = late;
    state.counters["growth_MiB"] = late - early;
}
BENCHMARK(BM_ThousandRepaintsMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
