// The paste box's measuring: the pixel analysis of a chat window's lower
// half (border search, empty test, the draft's end, learning the caret and
// text colours) for a 1440 x 900 window at scale 1 (<= 3 ms) and a
// 2880 x 1800 one at scale 2 (<= 10 ms), with the allocations one analysis
// makes (none per pixel); the window tracker's idle poll (<= 1 ms per
// 0.25 s poll) on the simulated desktop; a live measure, capture
// included (<= 40 ms): on the X server of DISPLAY (QT_QPA_PLATFORM=xcb,
// under Xvfb with a window manager) of the GTK stand-in chat window, else
// of the simulated desktop's chat window. The box itself: a key typed into
// the presented box until its line is painted (<= 5 ms), one landing poll's
// look at the captured text area (a share of the 30 ms poll), the whole
// poll on X11 with its capture of the stand-in's text area (<= 3 ms), and resident
// memory over 100 rounds of showing, filling and fading the one panel
// (flat).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QProcess>
#include <QThread>

#include <benchmark/benchmark.h>

#include "Allocations.h"
#include "Platform/Platform.h"
#include "Platform/Sim/SimChatWindow.h"
#include "ProcessMemory.h"
#include "Platform/Sim/SimServices.h"
#include "SimOnce.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/PasteBox/PasteBoxAnalysis.h"
#include "Zephlet/PasteBox/PasteBoxLanding.h"
#include "Zephlet/PasteBox/PasteBoxMeasurer.h"
#include "Zephlet/PasteBox/PasteBoxPanel.h"
#include "Zephlet/PasteBox/PasteBoxPixels.h"
#include "Zephlet/PasteBox/PasteBoxTracker.h"

namespace {

const QString kChat = QStringLiteral("com.tencent.xinWeChat");

QColor qcolor(PasteBox::RGB c) { return QColor(c.r, c.g, c.b); }

// The window's lower half at `scale`: a message list and the outlined input
// box 10 points above the bottom, holding a line of draft and the caret.
PasteBox::AnalysisInput scene(double scale) {
    const PasteBox::Profile p = *PasteBox::profile(kChat, true);
    const QSizeF points(1440, 450);
    QImage image(int(points.width() * scale), int(points.height() * scale), QImage::Format_RGBA8888_Premultiplied);
    QPainter painter(&image);
    painter.scale(scale, scale);
    painter.fillRect(QRectF(QPointF(0, 0), points), QColor(40, 40, 44));
    for (int i = 0; i < 6; ++i)
        painter.fillRect(QRectF(20, 20 + i * 40, 300 + i * 60, 14), QColor(200, 200, 200));
    const QRectF outer(10, points.height() - 130, points.width() - 20, 120);
    painter.fillRect(outer, qcolor(*p.border));
    painter.fillRect(outer.adjusted(1, 1, -1, -1), qcolor(p.background));
    const QPointF text = outer.topLeft() + QPointF(p.textInsets.left, p.textInsets.top);
    for (int i = 0; i < 30; ++i)
        painter.fillRect(QRectF(text + QPointF(i * 9, 3), QSizeF(7, 12)), qcolor(p.textColor));
    painter.fillRect(QRectF(text + QPointF(30 * 9 + 2, 0), QSizeF(p.caretWidth, 18)), qcolor(p.caretColor));
    painter.end();

    PasteBox::AnalysisInput input;
    input.image = image;
    input.rect = QRectF(0, 450, 1440, 450);
    input.scale = scale;
    input.profile = p;
    input.pid = 7;
    input.windowID = 1;
    input.windowFrame = QRectF(0, 0, 1440, 900);
    input.now = QDateTime::currentDateTimeUtc();
    return input;
}

void analyse(benchmark::State& state, double scale) {
    const PasteBox::AnalysisInput input = scene(scale);
    if (!std::holds_alternative<PasteBox::Box>(PasteBox::analyse(input).result)) {
        state.SkipWithError("the scene's box was not found");
        return;
    }
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        benchmark::DoNotOptimize(PasteBox::analyse(input));
        allocations += allocationCount() - before;
    }
    state.counters["allocs_per_analysis"] = double(allocations) / double(state.iterations());
}

void BM_AnalyseWindow1440x900(benchmark::State& state) { analyse(state, 1); }
BENCHMARK(BM_AnalyseWindow1440x900)->Unit(benchmark::kMillisecond);

void BM_AnalyseWindow2880x1800AtScale2(benchmark::State& state) { analyse(state, 2); }
BENCHMARK(BM_AnalyseWindow2880x1800AtScale2)->Unit(benchmark::kMillisecond);

// One idle poll of the tracker: the window list read, nothing moved.
void BM_TrackerIdlePoll(benchmark::State& state) {
    installSimServicesOnce();
    auto& sim = static_cast<Platform::Sim::SimServices&>(Platform::Services::shared());
    sim.desktop().launch({7, kChat, QStringLiteral("Chat")});
    Platform::WindowInfo w;
    w.ownerPid = 7;
    w.frame = QRectF(100, 100, 600, 400);
    PasteBox::Box box;
    box.pid = 7;
    box.windowID = sim.desktop().addWindow(w);
    box.windowFrame = w.frame;
    box.textArea = QRectF(125, 149, 550, 70);
    PasteBoxTracker tracker;
    tracker.start(box);
    for (auto _ : state)
        sim.time().advance(0.25);
    tracker.stop();
}
BENCHMARK(BM_TrackerIdlePoll)->Unit(benchmark::kMicrosecond);

bool onX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

QColor qcolor(std::optional<PasteBox::RGB> c) { return c ? qcolor(*c) : QColor(); }

// The stand-in chat window of the end-to-end tests, dark, 1400 x 850
// pixels; nothing when it did not show its box within 20 s.
std::unique_ptr<QProcess> startStandIn() {
    auto process = std::make_unique<QProcess>();
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(ZL_CHAT_STANDIN), QStringLiteral("--dark"),
                                                        QStringLiteral("--size"), QStringLiteral("1400x850")});
    QByteArray said;
    QElapsedTimer waited;
    waited.start();
    while (!said.contains(" box ") && waited.elapsed() < 20000 && process->state() != QProcess::NotRunning) {
        process->waitForReadyRead(100);
        said += process->readAll();
    }
    if (!said.contains(" box ")) return nullptr;
    QThread::msleep(500); // let it paint
    return process;
}

// The first ordinary window of the application `id` on screen.
std::optional<Platform::WindowInfo> windowOf(const QString& id) {
    std::optional<qint32> pid;
    for (const Platform::RunningApplication& app : Platform::workspace().runningApplications())
        if (app.bundleID == id && app.pid != Platform::workspace().currentProcessID()) pid = app.pid;
    for (const Platform::WindowInfo& w : Platform::windowList().onScreenWindows())
        if (pid && w.ownerPid == *pid && w.layer == 0) return w;
    return std::nullopt;
}

// One whole measure through the measurer: capture of the window's lower
// half without this program's windows, the analysis on its queue, the
// answer back on the main thread.
void BM_LiveMeasure(benchmark::State& state) {
    const PasteBox::Profile p = *PasteBox::profile(kChat, true);
    std::unique_ptr<QProcess> standIn;
    std::unique_ptr<Platform::Services> previous;
    std::unique_ptr<Platform::Sim::SimChatWindow> chat;
    Platform::Sim::SimServices* sim = nullptr;
    std::optional<Platform::WindowInfo> window;
    if (onX11()) {
        standIn = startStandIn();
        if (standIn) window = windowOf(kChat);
    } else {
        auto services = std::make_unique<Platform::Sim::SimServices>();
        sim = services.get();
        sim->desktop().setScreens({Platform::Screen{{0, 0, 1440, 900}, {0, 0, 1440, 900}, 1}});
        sim->desktop().setListsOwnWindows(false);
        previous = Platform::Services::install(std::move(services));
        Platform::Sim::ChatLook look;
        look.boxBackground = qcolor(p.background);
        look.border = qcolor(p.border);
        look.text = qcolor(p.textColor);
        look.caret = qcolor(p.caretColor);
        look.insetTop = p.textInsets.top;
        look.insetLeft = p.textInsets.left;
        look.insetBottom = p.textInsets.bottom;
        look.insetRight = p.textInsets.right;
        chat = std::make_unique<Platform::Sim::SimChatWindow>(*sim, 7, kChat, QRectF(0, 0, 1440, 900), look);
        window = Platform::WindowInfo{chat->window(), 7, {}, QStringLiteral("Chat"), QRectF(0, 0, 1440, 900)};
    }
    if (!window) {
        state.SkipWithError("no chat window on screen");
        return;
    }
    Defaults store;
    PasteBoxMeasurer measurer(store);
    const auto once = [&]() -> std::optional<PasteBox::Measured> {
        std::optional<PasteBox::Measured> out;
        detach([](PasteBoxMeasurer& m, qint32 pid, QRectF frame, PasteBox::Profile profile,
                  std::optional<PasteBox::Measured>* into) -> Task<void> {
            *into = co_await m.measure(pid, frame, profile, std::nullopt);
        }(measurer, window->ownerPid, window->frame, p, &out));
        QElapsedTimer waited;
        waited.start();
        while (!out && waited.elapsed() < 10000) {
            if (sim)
                sim->time().advance(0.001);
            else
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
            if (!out) QThread::usleep(50);
        }
        return out;
    };
    const auto first = once();
    if (!first || !std::holds_alternative<PasteBox::Box>(*first)) {
        state.SkipWithError("the chat window's box was not measured");
    } else {
        for (auto _ : state)
            benchmark::DoNotOptimize(once());
    }
    state.SetLabel(onX11() ? "x11" : "sim");
    chat.reset();
    if (standIn) {
        standIn->terminate();
        standIn->waitForFinished(3000);
    }
    if (previous) Platform::Services::install(std::move(previous));
}
BENCHMARK(BM_LiveMeasure)->Unit(benchmark::kMillisecond)->UseRealTime();

// Waits for a task started with `detach` to fill `out`, for at most 10 s.
template <typename T>
void awaitOnX11(const std::optional<T>& out) {
    QElapsedTimer waited;
    waited.start();
    while (!out && waited.elapsed() < 10000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 1);
}

// One poll of the landing check on X11, as a place or a send makes it every
// 30 ms: the capture of the stand-in chat window's measured text area
// without this program's windows, whether the window still stands where it
// was measured, and the look at the pixels (empty test and ink count).
// Skipped without an X display. At twice the scale run it with
// QT_SCALE_FACTOR=2 and GDK_SCALE=2 (the label names the scale).
void BM_PasteBoxLandingPollOnX11(benchmark::State& state) {
    if (!onX11()) {
        state.SkipWithError("no X display (QT_QPA_PLATFORM=xcb and DISPLAY)");
        return;
    }
    const std::unique_ptr<QProcess> standIn = startStandIn();
    const std::optional<Platform::WindowInfo> window = standIn ? windowOf(kChat) : std::nullopt;
    const auto stop = [&] {
        if (!standIn) return;
        standIn->terminate();
        standIn->waitForFinished(3000);
    };
    if (!window) {
        state.SkipWithError("no chat window on screen");
        return stop();
    }
    const PasteBox::Profile dark = *PasteBox::profile(kChat, true);
    Defaults store;
    PasteBoxMeasurer measurer(store);
    std::optional<PasteBox::Measured> measured;
    detach([](PasteBoxMeasurer& m, Platform::WindowInfo w, PasteBox::Profile profile,
              std::optional<PasteBox::Measured>* into) -> Task<void> {
        *into = co_await m.measure(w.ownerPid, w.frame, profile, std::nullopt);
    }(measurer, *window, dark, &measured));
    awaitOnX11(measured);
    const PasteBox::Box* box = measured ? std::get_if<PasteBox::Box>(&*measured) : nullptr;
    if (!box) {
        state.SkipWithError("the chat window's box was not measured");
        return stop();
    }
    const PasteBox::Box measuredBox = *box;
    bool allEmpty = true;
    // Each part's own share, in wall-clock milliseconds per poll: the
    // capture (the X server's work included), the window check, and the
    // look a poll over an empty input makes (the empty test) or over a
    // draft (the ink count).
    qint64 captureNs = 0, standsNs = 0, emptyNs = 0, inkNs = 0;
    QElapsedTimer part;
    for (auto _ : state) {
        std::optional<std::optional<PasteBox::Pixels>> pixels;
        part.start();
        detach([](QRectF area, std::optional<std::optional<PasteBox::Pixels>>* into) -> Task<void> {
            *into = co_await PasteBox::appBoxPixels(area);
        }(measuredBox.textArea, &pixels));
        awaitOnX11(pixels);
        captureNs += part.nsecsElapsed();
        part.start();
        benchmark::DoNotOptimize(PasteBox::windowStands(measuredBox));
        standsNs += part.nsecsElapsed();
        if (!pixels || !*pixels) {
            state.SkipWithError("a capture failed");
            break;
        }
        const PasteBox::Pixels& p = **pixels;
        const QRectF whole(0, 0, p.width(), p.height());
        part.start();
        allEmpty = PasteBox::isEmpty(p, whole, dark) && allEmpty;
        emptyNs += part.nsecsElapsed();
        part.start();
        benchmark::DoNotOptimize(PasteBox::inkSample(p, whole, dark, 0).count);
        inkNs += part.nsecsElapsed();
    }
    const double n = double(std::max<benchmark::IterationCount>(state.iterations(), 1)) * 1e6;
    state.counters["capture_ms"] = double(captureNs) / n;
    state.counters["stands_ms"] = double(standsNs) / n;
    state.counters["empty_test_ms"] = double(emptyNs) / n;
    state.counters["ink_count_ms"] = double(inkNs) / n;
    const QList<Platform::Screen> screens = Platform::screens().screens();
    const double scale = screens.isEmpty() ? 1 : screens.first().scale;
    state.counters["scale"] = scale;
    state.counters["area_px"] = measuredBox.textArea.width() * measuredBox.textArea.height() * scale * scale;
    // The stand-in's input is empty: every poll must have seen it so.
    state.counters["saw_empty"] = allEmpty ? 1 : 0;
    state.SetLabel(QStringLiteral("x11 scale %1").arg(scale).toStdString());
    stop();
}
BENCHMARK(BM_PasteBoxLandingPollOnX11)->Unit(benchmark::kMillisecond)->MinTime(2.0);

PasteBox::Box chatBox(bool empty) {
    PasteBox::Box box;
    box.pid = 7;
    box.windowID = 1;
    box.windowFrame = QRectF(100, 100, 600, 400);
    box.textArea = QRectF(125, 149, 550, 70);
    box.background = PasteBox::profile(kChat, true)->background;
    box.empty = empty;
    if (!empty) box.lastLineEnd = QPointF(180, 149);
    return box;
}

// One key typed into the presented box (its routing, the insertion and the
// baseline lifts), then the text view painted: the box's part between a
// key and its character on screen. The text grows to 200 characters.
void BM_PasteBoxKeyToScreen(benchmark::State& state) {
    installSimServicesOnce();
    PasteBoxPanel panel;
    panel.present(chatBox(true), *PasteBox::profile(kChat, true));
    QWidget* viewport = panel.textView().viewport();
    int typed = 0;
    for (auto _ : state) {
        if (typed == 200) {
            state.PauseTiming();
            panel.setText(QString());
            typed = 0;
            state.ResumeTiming();
        }
        QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(&panel.textView(), &press);
        viewport->repaint();
        ++typed;
    }
}
BENCHMARK(BM_PasteBoxKeyToScreen)->Unit(benchmark::kMillisecond);

// One landing poll's look at the captured text area (550 x 70 points at
// the scale): the ink against the baseline and the empty test.
void landingLook(benchmark::State& state, double scale) {
    const PasteBox::Profile p = *PasteBox::profile(kChat, true);
    QImage image(int(550 * scale), int(70 * scale), QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(p.background.r, p.background.g, p.background.b));
    QPainter painter(&image);
    painter.scale(scale, scale);
    for (int i = 0; i < 40; ++i)
        painter.fillRect(QRectF(2 + i * 9, 7, 7, 12), QColor(p.textColor.r, p.textColor.g, p.textColor.b));
    painter.end();
    for (auto _ : state) {
        const std::optional<PasteBox::Pixels> pixels = PasteBox::Pixels::fromImage(image);
        const QRectF whole(0, 0, pixels->width(), pixels->height());
        benchmark::DoNotOptimize(PasteBox::inkSample(*pixels, whole, p, 0).count);
        benchmark::DoNotOptimize(PasteBox::isEmpty(*pixels, whole, p));
    }
}
void BM_PasteBoxLandingLook(benchmark::State& state) { landingLook(state, 1); }
BENCHMARK(BM_PasteBoxLandingLook)->Unit(benchmark::kMillisecond);
void BM_PasteBoxLandingLookAtScale2(benchmark::State& state) { landingLook(state, 2); }
BENCHMARK(BM_PasteBoxLandingLookAtScale2)->Unit(benchmark::kMillisecond);

// The panel is made once: 100 rounds of presenting it (over an empty input
// and over a draft by turns), filling it with a sentence and fading it out
// leave resident memory where the first 20 left it.
void BM_PasteBoxHundredRounds(benchmark::State& state) {
    installSimServicesOnce();
    auto& sim = static_cast<Platform::Sim::SimServices&>(Platform::Services::shared());
    PasteBoxPanel panel;
    const PasteBox::Profile profile = *PasteBox::profile(kChat, true);
    auto round = [&](int i) {
        panel.present(chatBox(i % 2 == 0), profile);
        panel.setText(QStringLiteral("buenos días, ¿cómo estás? 你好 %1").arg(i));
        panel.textView().viewport()->repaint();
        panel.fadeOut([&panel] { panel.setText(QString()); });
        sim.time().advance(0.2);
        QCoreApplication::processEvents();
    };
    double grew = 0;
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) round(i);
        const double settled = residentMiB();
        for (int i = 20; i < 120; ++i) round(i);
        grew = residentMiB() - settled;
    }
    state.counters["rss_growth_MiB"] = grew;
}
BENCHMARK(BM_PasteBoxHundredRounds)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
