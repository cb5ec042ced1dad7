// Screen captures without the program's own windows: on the X server of
// DISPLAY (run with QT_QPA_PLATFORM=xcb under Xvfb) through the real
// service, with ten overlapping windows of another process; the simulated
// desktop's composition otherwise.
#include <QCoreApplication>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <xcb/xcb.h>

#include "Platform/Platform.h"
#include "Platform/Sim/SimServices.h"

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

CaptureResult takeNow(QRectF rect) {
    const Platform::Screen screen = Platform::screens().screens().first();
    std::optional<CaptureResult> out;
    detach([](QRectF r, Platform::Screen s, std::optional<CaptureResult>* into) -> Task<void> {
        *into = co_await Platform::screenCapture().capture(r, s, false);
    }(rect, screen, &out));
    while (!out) {
        if (auto* sim = Platform::Sim::SimServices::current())
            sim->time().runPending();
        else
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return *out;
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
            sim->screenCapture().setWindowPainter(w, [colour](QPainter& p, QSizeF s) { p.fillRect(QRectF({}, s), colour); });
        }
        previous = Platform::Services::install(std::move(sim));
    }
    takeNow(rect); // the first use redirects the windows
    for (auto _ : state) {
        const CaptureResult result = takeNow(rect);
        if (!result.ok()) {
            state.SkipWithError(qPrintable(result.detail));
            break;
        }
        benchmark::DoNotOptimize(result.image.constBits());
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

} // namespace

BENCHMARK(BM_Capture1000x600TenWindows)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CaptureWholeScreen)->Unit(benchmark::kMillisecond)->UseRealTime();
