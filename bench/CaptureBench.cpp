// Screen captures without the program's own windows: on the X server of
// DISPLAY (run with QT_QPA_PLATFORM=xcb under Xvfb) through the real
// service, with ten overlapping windows of another process; the simulated
// desktop's composition otherwise. Each capture also reports the main
// thread's CPU time in it, and two hundred captures the memory they leave.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include "Platform/Platform.h"
#include "Platform/Sim/SimServices.h"
#include "ProcessMemory.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/CaptureView/AnnotationCanvas.h"
#include "Zephlet/CaptureView/AnnotationRenderer.h"
#include "Zephlet/CaptureView/CaptureTranslationLayout.h"
#include "Zephlet/CaptureView/CaptureTranslationReading.h"
#include "Zephlet/CaptureView/CaptureTranslationView.h"
#include "Zephlet/CaptureView/CaptureTranslationViewing.h"
#include "Zephlet/CaptureView/ScreenResultModel.h"
#include "Zephlet/Screen/ScreenTranslator.h"
#include "Zephlet/Screen/SelectionOverlay.h"
#include "Zephlet/Screen/SelectionView.h"

namespace {

using Platform::CaptureResult;

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Ten overlapping windows of a child process (another owner, so the capture
// keeps them), each a solid colour; gone with the child.
pid_t startOtherWindows() {
    const pid_t child = fork();
    if (child != 0) return child;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    for (int i = 0; i < 10; ++i) {
        const xcb_window_t w = xcb_generate_id(c);
        const uint32_t values[] = {0x101010u * uint32_t(i + 3), 1};
        xcb_create_window(c, XCB_COPY_FROM_PARENT, w, screen->root, int16_t(40 * i), int16_t(30 * i), 700, 400, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c, w);
    }
    xcb_flush(c);
    pause();
    _exit(0);
}

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// A capture and the main thread's CPU time in it, apart: the call up to
// handing the work to the capture queue, the loop pass that took the image
// back, and every other pass of this loop while it waited (its own
// wake-ups, no part of the capture).
struct TimedCapture {
    CaptureResult result;
    double handOver = 0;
    double takeBack = 0;
    double waiting = 0;
};

TimedCapture takeNow(QRectF rect) {
    const Platform::Screen screen = Platform::screens().screens().first();
    std::optional<CaptureResult> out;
    TimedCapture timed;
    const double start = threadCpuSeconds();
    detach([](QRectF r, Platform::Screen s, std::optional<CaptureResult>* into) -> Task<void> {
        *into = co_await Platform::screenCapture().capture(r, s, false);
    }(rect, screen, &out));
    timed.handOver = threadCpuSeconds() - start;
    while (!out) {
        const double before = threadCpuSeconds();
        if (auto* sim = Platform::Sim::SimServices::current())
            sim->time().runPending();
        else
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        (out ? timed.takeBack : timed.waiting) += threadCpuSeconds() - before;
    }
    timed.result = std::move(*out);
    return timed;
}

void capture(benchmark::State& state, QRectF rect) {
    pid_t child = 0;
    std::unique_ptr<Platform::Services> previous;
    if (onX11()) {
        child = startOtherWindows();
        usleep(300 * 1000);
    } else {
        auto sim = std::make_unique<Platform::Sim::SimServices>();
        sim->desktop().setScreens({Platform::Screen{{0, 0, 1280, 800}, {0, 0, 1280, 800}, 1}});
        for (int i = 0; i < 10; ++i) {
            const quint32 w = sim->desktop().addWindow({0, 42, {}, {}, QRectF(40 * i, 30 * i, 700, 400)});
            const QColor colour = QColor::fromRgb(0x101010u * uint32_t(i + 3));
            sim->screenCapture().setWindowPainter(
                w, [colour](QPainter& p, QSizeF s) { p.fillRect(QRectF({}, s), colour); });
        }
        previous = Platform::Services::install(std::move(sim));
    }
    takeNow(rect); // the first use redirects the windows
    // The main thread sleeps in the event loop while the capture runs on
    // its queue: its CPU time is the part of a capture that can hold the
    // interface up (reading the screens, handing the work over, taking the
    // image back). Goal 2 ms; the loop's own wake-ups are reported apart.
    double mainCpu = 0, waiting = 0, slowest = 0;
    for (auto _ : state) {
        const TimedCapture timed = takeNow(rect);
        const double main = timed.handOver + timed.takeBack;
        mainCpu += main;
        slowest = std::max(slowest, main);
        waiting += timed.waiting;
        if (!timed.result.ok()) {
            state.SkipWithError(qPrintable(timed.result.detail));
            break;
        }
        benchmark::DoNotOptimize(timed.result.image.constBits());
    }
    if (state.iterations() > 0) {
        state.counters["main_cpu_ms"] = 1000 * mainCpu / double(state.iterations());
        state.counters["main_cpu_slowest_ms"] = 1000 * slowest;
        state.counters["loop_wait_cpu_ms"] = 1000 * waiting / double(state.iterations());
    }
    state.SetLabel(onX11() ? "x11" : "sim");
    if (child) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    if (previous) Platform::Services::install(std::move(previous));
}

void BM_Capture1000x600TenWindows(benchmark::State& state) { capture(state, QRectF(0, 100, 1000, 600)); }
void BM_CaptureWholeScreen(benchmark::State& state) { capture(state, QRectF(0, 0, 1280, 800)); }

// Two hundred whole-screen captures, each dropped once taken: the
// process's resident memory after them against before (after twenty to
// settle the allocator and the shared-memory segment). Goal: no growth.
void BM_Capture200TimesMemory(benchmark::State& state) {
    pid_t child = 0;
    std::unique_ptr<Platform::Services> previous;
    if (onX11()) {
        child = startOtherWindows();
        usleep(300 * 1000);
    } else {
        auto sim = std::make_unique<Platform::Sim::SimServices>();
        sim->desktop().setScreens({Platform::Screen{{0, 0, 1280, 800}, {0, 0, 1280, 800}, 1}});
        previous = Platform::Services::install(std::move(sim));
    }
    const QRectF rect(0, 0, 1280, 800);
    for (int i = 0; i < 20; ++i)
        takeNow(rect);
    malloc_trim(0);
    const double before = residentMiB();
    double peak = before;
    for (auto _ : state) {
        for (int i = 0; i < 200; ++i) {
            const CaptureResult result = takeNow(rect).result;
            benchmark::DoNotOptimize(result.image.constBits());
            if (i % 20 == 0) peak = std::max(peak, residentMiB());
        }
    }
    malloc_trim(0);
    const double after = residentMiB();
    state.counters["start_MB"] = before;
    state.counters["peak_MB"] = peak;
    state.counters["growth_MB"] = after - before;
    state.SetLabel(onX11() ? "x11" : "sim");
    if (child) {
        kill(child, SIGTERM);
        waitpid(child, nullptr, 0);
    }
    if (previous) Platform::Services::install(std::move(previous));
}

} // namespace

BENCHMARK(BM_Capture1000x600TenWindows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureWholeScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Capture200TimesMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// Annotations on a 2880 x 1800 capture at scale 2 (1440 x 900 points).
namespace {

QImage retinaCapture(int w = 2880, int h = 1800) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (int y = 0; y < h; y += 30)
        painter.fillRect(0, y, w, 30, QColor::fromHsv((y / 30 * 37) % 360, 120, 230));
    return image;
}

QList<Annotation> twentyShapesTwoMosaics() {
    QList<Annotation> list;
    for (int i = 0; i < 20; ++i) {
        const double x = 40 + 65 * i, y = 60 + 35 * i;
        const AnnotationColor color = kAnnotationColors[size_t(i % 6)];
        const AnnotationSize size = kAnnotationSizes[size_t(i % 3)];
        switch (i % 5) {
        case 0: list.append({Annotation::Rectangle{{x, y, 180, 90}}, color, size}); break;
        case 1: list.append({Annotation::Ellipse{{x, y, 150, 110}}, color, size}); break;
        case 2: list.append({Annotation::Arrow{{x, y}, {x + 200, y + 120}}, color, size}); break;
        case 3: {
            QList<QPointF> points;
            for (int k = 0; k < 80; ++k)
                points.append({x + 3 * k, y + 20 * std::sin(k / 6.0)});
            list.append({Annotation::Pen{points}, color, size});
            break;
        }
        default:
            list.append({Annotation::Text{QStringLiteral("A note about this line"), {x, y + 40}, 220}, color, size});
            break;
        }
    }
    list.append({Annotation::Mosaic{{100, 100, 400, 300}}, AnnotationColor::red, AnnotationSize::medium});
    list.append({Annotation::Mosaic{{800, 400, 500, 350}}, AnnotationColor::red, AnnotationSize::large});
    return list;
}

void BM_AnnotationsRender20Shapes2Mosaics(benchmark::State& state) {
    const QImage capture = retinaCapture();
    const QList<Annotation> list = twentyShapesTwoMosaics();
    for (auto _ : state) {
        const auto out = AnnotationRenderer::render(list, capture, 2);
        benchmark::DoNotOptimize(out->constBits());
    }
}

// One pass of integer sums over 2000 x 2000 pixels, the cells drawn back.
void BM_AnnotationMosaic1000PointsAt2x(benchmark::State& state) {
    QImage target = retinaCapture(2400, 2200);
    QPainter painter(&target);
    painter.setTransform(QTransform(2, 0, 0, -2, 0, target.height()));
    const QSizeF size(1200, 1100);
    const Annotation mosaic{Annotation::Mosaic{{50, 50, 1000, 1000}}, AnnotationColor::red, AnnotationSize::medium};
    for (auto _ : state) {
        AnnotationRenderer::draw(painter, mosaic, size, &target);
        benchmark::ClobberMemory();
    }
}

// A repaint of the canvas while a rectangle is dragged over ten finished
// annotations (the composite cached at the canvas's pixels).
void BM_AnnotationCanvasRepaintDuringDrag(benchmark::State& state) {
    AnnotationCanvas canvas;
    canvas.resize(1440, 900);
    canvas.base = CaptureImage{retinaCapture(), 2, std::nullopt};
    canvas.setTool(AnnotationTool::rectangle);
    auto send = [&](QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF local(p.x(), 900 - p.y());
        QMouseEvent event(type, local, local, button, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(&canvas, &event);
    };
    for (int i = 0; i < 10; ++i) {
        send(QEvent::MouseButtonPress, {20.0 + 100 * i, 20.0 + 60 * i}, Qt::LeftButton, Qt::LeftButton);
        send(QEvent::MouseMove, {120.0 + 100 * i, 90.0 + 60 * i}, Qt::NoButton, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, {120.0 + 100 * i, 90.0 + 60 * i}, Qt::LeftButton, Qt::NoButton);
    }
    QImage screen(1440, 900, QImage::Format_ARGB32_Premultiplied);
    send(QEvent::MouseButtonPress, {300, 300}, Qt::LeftButton, Qt::LeftButton);
    int step = 0;
    for (auto _ : state) {
        ++step;
        send(QEvent::MouseMove, {400.0 + step % 200, 400.0 + step % 150}, Qt::NoButton, Qt::LeftButton);
        canvas.render(&screen);
        benchmark::DoNotOptimize(screen.constBits());
    }
    send(QEvent::MouseButtonRelease, {400, 400}, Qt::LeftButton, Qt::NoButton);
}

} // namespace

BENCHMARK(BM_AnnotationsRender20Shapes2Mosaics)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnnotationMosaic1000PointsAt2x)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AnnotationCanvasRepaintDuringDrag)->Unit(benchmark::kMillisecond);

// A capture after reading: 40 lines of text on a 2880 x 1800 capture at
// scale 2, each read as one segment with its colours, all translated. The
// language recogniser is the platform's own.
namespace {

struct ReadCapture {
    QImage image;
    QList<Segment> segments;
    QHash<QString, QString> translations;
};

const ReadCapture& fortyLines() {
    static const ReadCapture capture = [] {
        ReadCapture out{QImage(2880, 1800, QImage::Format_ARGB32_Premultiplied), {}, {}};
        out.image.fill(QColor(250, 250, 250));
        QPainter painter(&out.image);
        QFont font = painter.font();
        font.setPixelSize(28);
        painter.setFont(font);
        painter.setPen(QColor(20, 20, 20));
        for (int i = 0; i < 40; ++i) {
            // Four columns of ten lines, far enough apart that each is a
            // paragraph, and a block, of its own.
            const QString text = QStringLiteral("Line %1 of the quarterly report").arg(i + 1);
            const double x = 20 + 360 * (i % 4);
            const double y = 20 + 88 * (i / 4);
            const QRectF frame(x, y, 300, 18);
            painter.drawText(QRectF(frame.x() * 2, frame.y() * 2, frame.width() * 2, frame.height() * 2),
                             Qt::AlignLeft | Qt::AlignVCenter, text);
            Segment s;
            s.text = text;
            s.frame = frame;
            s.id = Segment::makeID(text, frame);
            s.confident = true;
            s.lineHeight = 18;
            s.colors = SegmentColors{{250, 250, 250}, {20, 20, 20}};
            out.segments.append(s);
            out.translations.insert(s.id, QStringLiteral("La línea %1 del informe trimestral").arg(i + 1));
        }
        return out;
    }();
    return capture;
}

struct Laid {
    QList<PaintBlock> blocks;
    QList<QRectF> covers;
};

Laid layOut(const ReadCapture& c) {
    const PaintTypography typography = CaptureTranslationLayout::typography(c.segments, c.image, 2);
    const QList<Segment> targets = CaptureTranslationReading::targets(c.segments, QStringLiteral("zh-Hans"));
    QHash<QString, QString> chosen;
    for (const Segment& s : targets)
        chosen.insert(s.id, c.translations.value(s.id));
    Laid out;
    out.blocks = CaptureTranslationLayout::blocks(c.segments, chosen, typography, c.image, 2);
    const ReadingOCR::PixelView pixels(c.image);
    for (const PaintBlock& b : std::as_const(out.blocks))
        out.covers.append(CaptureTranslationLayout::coverRect(b, c.segments, pixels, 2));
    return out;
}

// Typography, targets, blocks and covers of 40 segments.
void BM_CaptureTranslationLayout40Segments(benchmark::State& state) {
    const ReadCapture& c = fortyLines();
    for (auto _ : state) {
        const Laid laid = layOut(c);
        benchmark::DoNotOptimize(laid.covers.data());
    }
    state.counters["blocks"] = double(layOut(c).blocks.size());
}

// The capture with 40 blocks baked in.
void BM_CaptureTranslationBake40Blocks(benchmark::State& state) {
    const ReadCapture& c = fortyLines();
    const Laid laid = layOut(c);
    for (auto _ : state) {
        const auto out = CaptureTranslationLayout::render(c.image, 2, laid.blocks, laid.covers);
        benchmark::DoNotOptimize(out->constBits());
    }
    state.counters["blocks"] = double(laid.blocks.size());
}

// The floor of a bake: one copy of the 20 MB capture.
void BM_CaptureCopy2880x1800(benchmark::State& state) {
    const QImage& image = fortyLines().image;
    for (auto _ : state) {
        QImage copy = image.copy();
        benchmark::DoNotOptimize(copy.constBits());
    }
}

} // namespace

BENCHMARK(BM_CaptureCopy2880x1800)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureTranslationLayout40Segments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureTranslationBake40Blocks)->Unit(benchmark::kMillisecond);

// The session's output on the simulated desktop with the 2880 x 1800
// capture above (1440 x 900 points at 2x): the longest stretch copy, save
// and done hold the main thread (goal: 50 ms; the PNG is encoded on its
// own thread), with the plain capture and with forty translated lines baked
// over it. A main-loop pass that runs several callbacks counts as one
// stretch, so the figure is an upper bound. And what a parked translation
// keeps: the memory it adds to the session's capture, and whether it holds
// that very capture rather than a copy.
namespace {

using Item = CaptureToolbar::Item;

// A translation view that finishes on the next turn; a translated one puts
// out the capture with the forty lines baked in, as the real view does.
class FinishedView final : public CaptureTranslationViewing {
public:
    FinishedView(CaptureImage capture, bool translated) : m_capture(std::move(capture)), m_translated(translated) {
        Platform::scheduler().post([self = QPointer<FinishedView>(this)] {
            if (!self) return;
            self->m_phase.kind = self->m_translated ? CaptureTranslationPhase::done : CaptureTranslationPhase::noText;
            if (self->onPhaseChange) self->onPhaseChange(self->m_phase);
        });
    }
    CapturePage page() const override { return m_page; }
    void setPage(CapturePage page) override { m_page = page; }
    CaptureTranslationPhase phase() const override { return m_phase; }
    QSizeF preferredTextPageSize() const override { return {400, 300}; }
    std::optional<QImage> translatedImage() const override {
        static const Laid laid = layOut(fortyLines());
        return CaptureTranslationLayout::render(m_capture.image, m_capture.scale, laid.blocks, laid.covers);
    }
    const CaptureImage& capture() const { return m_capture; }

private:
    CaptureImage m_capture;
    bool m_translated;
    CapturePage m_page = CapturePage::image;
    CaptureTranslationPhase m_phase;
};

// The shared session with the simulated desktop, the capture and the view
// above; the session's hooks are put back afterwards.
class SessionBench {
public:
    explicit SessionBench(bool translated) {
        auto sim = std::make_unique<Platform::Sim::SimServices>();
        sim->desktop().setScreens({Platform::Screen{{0, 0, 1440, 900}, {0, 0, 1440, 900}, 2}});
        m_previous = Platform::Services::install(std::move(sim));
        ScreenTranslator& st = ScreenTranslator::shared();
        m_captureScreen = st.captureScreen;
        m_makeView = st.makeTranslationView;
        m_savePanel = st.savePanel;
        st.captureScreen = [](QRectF rect, Platform::Screen) -> Task<std::optional<CaptureImage>> {
            co_return CaptureImage{fortyLines().image, 2, rect};
        };
        st.makeTranslationView = [translated](const CaptureImage& capture) -> CaptureTranslationViewing* {
            return new FinishedView(capture, translated);
        };
        const QString folder = m_dir.path();
        st.savePanel = [folder](QImage image, double scale, QDateTime date) {
            return CaptureOutput::runSavePanel(std::move(image), scale, std::move(date),
                                               [folder](const QString&, const QString& name) {
                                                   return std::optional<QString>(folder + QLatin1Char('/') + name);
                                               });
        };
        Log::setSink([this](const QString& name, const Log::Fields&) { m_events.append(name); });
    }
    ~SessionBench() {
        Log::setSink(nullptr);
        ScreenTranslator& st = ScreenTranslator::shared();
        st.end();
        pump([] { return false; }, 0.05);
        st.captureScreen = m_captureScreen;
        st.makeTranslationView = m_makeView;
        st.savePanel = m_savePanel;
        Platform::Services::install(std::move(m_previous));
    }

    // Serves the main loop until `done` holds; the longest single pass, s.
    double pump(const std::function<bool()>& done, double seconds = 10) {
        double longest = 0;
        QElapsedTimer total;
        total.start();
        while (!done() && total.nsecsElapsed() < qint64(seconds * 1e9)) {
            QElapsedTimer pass;
            pass.start();
            Platform::Sim::SimServices::current()->time().runPending();
            QCoreApplication::processEvents();
            longest = std::max(longest, double(pass.nsecsElapsed()) / 1e9);
            usleep(200);
        }
        return longest;
    }
    // A session with its capture taken (and translated when asked).
    bool open(bool translate) {
        ScreenTranslator& st = ScreenTranslator::shared();
        st.begin();
        pump([] { return false; }, 0.01);
        // A drawing starts on the screen's view, as a press there would.
        if (st.overlay().views().isEmpty()) return false;
        st.overlay().views().first().view->onBegin();
        st.settle(QRectF(0, 0, 1440, 900), Platform::screens().screens().first());
        if (!pump([&] { return st.capture().has_value(); }, 5) && !st.capture()) return false;
        if (!translate) return true;
        st.perform(Item::translate);
        pump([&] { return st.shownView() && !st.shownView()->phase().busy(); }, 5);
        return st.shownView() && !st.shownView()->phase().busy();
    }
    bool seen(const char* name) const { return m_events.contains(QLatin1String(name)); }
    void forget() { m_events.clear(); }

private:
    std::unique_ptr<Platform::Services> m_previous;
    decltype(ScreenTranslator::captureScreen) m_captureScreen;
    decltype(ScreenTranslator::makeTranslationView) m_makeView;
    decltype(ScreenTranslator::savePanel) m_savePanel;
    QTemporaryDir m_dir;
    QStringList m_events;
};

void outputHold(benchmark::State& state, Item item, bool translated) {
    SessionBench bench(translated);
    ScreenTranslator& st = ScreenTranslator::shared();
    const char* awaited = item == Item::save ? "screen_save" : "screen_copied";
    for (auto _ : state) {
        if (!bench.open(translated)) {
            state.SkipWithError("no capture");
            break;
        }
        bench.forget();
        QElapsedTimer call;
        call.start();
        st.perform(item);
        double longest = double(call.nsecsElapsed()) / 1e9;
        longest = std::max(longest, bench.pump([&] { return bench.seen(awaited); }));
        if (!bench.seen(awaited)) {
            state.SkipWithError("no output");
            break;
        }
        state.SetIterationTime(longest);
        st.end();
        bench.pump([] { return false; }, 0.02);
    }
}

void BM_OutputMainThreadHoldCopy(benchmark::State& state) { outputHold(state, Item::copy, state.range(0) != 0); }
void BM_OutputMainThreadHoldSave(benchmark::State& state) { outputHold(state, Item::save, state.range(0) != 0); }
void BM_OutputMainThreadHoldDone(benchmark::State& state) { outputHold(state, Item::done, state.range(0) != 0); }

// Translated, closed (parked), against the session with its capture only.
void BM_ParkedTranslationMemory(benchmark::State& state) {
    SessionBench bench(true);
    ScreenTranslator& st = ScreenTranslator::shared();
    const double captureMiB = double(fortyLines().image.sizeInBytes()) / 1048576;
    double extra = 0, shares = 0;
    for (auto _ : state) {
        if (!bench.open(false)) {
            state.SkipWithError("no capture");
            break;
        }
        malloc_trim(0);
        const double before = residentMiB();
        st.perform(Item::translate);
        bench.pump([&] { return st.shownView() && !st.shownView()->phase().busy(); }, 5);
        st.perform(Item::translate); // closed: parked
        bench.pump([] { return false; }, 0.02);
        malloc_trim(0);
        extra = residentMiB() - before;
        const auto* parked = dynamic_cast<const FinishedView*>(st.slot().parked());
        shares = parked && st.capture() && parked->capture().image.constBits() == st.capture()->image.constBits();
        if (!parked) state.SkipWithError("nothing parked");
        st.end();
        bench.pump([] { return false; }, 0.02);
    }
    state.counters["capture_MB"] = captureMiB;
    state.counters["parked_extra_MB"] = extra;
    state.counters["holds_the_capture"] = shares;
}

} // namespace

BENCHMARK(BM_OutputMainThreadHoldCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_OutputMainThreadHoldSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_OutputMainThreadHoldDone)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(10);
BENCHMARK(BM_ParkedTranslationMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// What the translation view holds beside its capture: the real view over the
// forty lines above (2880 x 1800 at 2x, read and translated by stand-ins),
// once laid out, once shown and painted, and once the baked copy is made
// on demand; each against the capture's own size (goal: all three within
// 3 x the capture, the capture included). Resident memory, so the figures
// include the allocator's slack.
namespace {

void BM_CaptureTranslationViewMemory(benchmark::State& state) {
    auto sim = std::make_unique<Platform::Sim::SimServices>();
    sim->desktop().setScreens({Platform::Screen{{0, 0, 1440, 900}, {0, 0, 1440, 900}, 2}});
    auto* time = &sim->time();
    auto previous = Platform::Services::install(std::move(sim));
    const ReadCapture& c = fortyLines();
    QHash<QString, QString> bySource;
    for (const Segment& s : c.segments)
        bySource.insert(s.text, c.translations.value(s.id));
    const double captureMiB = double(c.image.sizeInBytes()) / 1048576;
    const auto pump = [time](const std::function<bool()>& done) {
        for (int turn = 0; turn < 2000 && !done(); ++turn) {
            time->advance(0.01);
            QCoreApplication::processEvents();
        }
    };
    double laid = 0, shown = 0, baked = 0;
    for (auto _ : state) {
        malloc_trim(0);
        const double before = residentMiB();
        {
            CaptureTranslationView view(CaptureImage{c.image, 2, std::nullopt});
            view.readOverride = [&c](QImage, double, CancelToken) -> Task<QList<Segment>> { co_return c.segments; };
            view.translateOverride = [&bySource](QStringList texts) -> Task<QList<std::optional<QString>>> {
                QList<std::optional<QString>> out;
                for (const QString& t : texts)
                    out.append(bySource.contains(t) ? std::optional(bySource.value(t)) : std::nullopt);
                co_return out;
            };
            view.nativeLanguage = [] { return QStringLiteral("es"); };
            view.model().sourceLanguage = [](const QString&) { return QStringLiteral("en"); };
            pump([&] { return view.phase().kind == CaptureTranslationPhase::done; });
            if (view.phase().kind != CaptureTranslationPhase::done || view.blocks().isEmpty()) {
                state.SkipWithError("the view did not finish");
                break;
            }
            malloc_trim(0);
            laid = residentMiB() - before;
            view.resize(1440, 900);
            view.show();
            view.repaint();
            QCoreApplication::processEvents();
            malloc_trim(0);
            shown = residentMiB() - before;
            const std::optional<QImage> out = view.translatedImage();
            benchmark::DoNotOptimize(out ? out->constBits() : nullptr);
            baked = residentMiB() - before;
        }
        pump([] { return false; });
    }
    state.counters["capture_MB"] = captureMiB;
    state.counters["laid_out_extra_MB"] = laid;
    state.counters["shown_extra_MB"] = shown;
    state.counters["baked_extra_MB"] = baked;
    state.counters["total_over_capture"] = (captureMiB + baked) / captureMiB;
    Platform::Services::install(std::move(previous));
}

} // namespace

BENCHMARK(BM_CaptureTranslationViewMemory)->Unit(benchmark::kMillisecond)->Iterations(3);
