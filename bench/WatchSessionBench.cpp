#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPainter>

#include <algorithm>
#include <memory>
#include <optional>

#include "Foundation/SerialQueue.h"
#include "Platform/Sim/SimServices.h"
#include "SimOnce.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Watch/NullWatch.h"
#include "Zephlet/Watch/WatchController.h"
#include "Zephlet/Watch/WatchPipeline.h"
#include "Zephlet/Watch/WindowPicker.h"

// The watch session's own costs on the simulated desktop. Targets: the
// controller's work per frame (the blank test aside) 0.1 ms; the blank test
// of a 1920 × 1080 picture 5 ms; a hover to its outline 2 ms; one pane
// capture with its column search 30 ms (off the main thread).
namespace {

Platform::Sim::SimServices& sim() {
    installSimServicesOnce();
    return *Platform::Sim::SimServices::current();
}

// A chat-like picture: a list column, a title band, message rows.
QImage chatPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.fillRect(QRect(0, 0, width / 4, height), QColor(236, 236, 236));
    p.fillRect(QRect(width / 4, 0, 1, height), QColor(200, 200, 200));
    p.fillRect(QRect(width / 4, 0, width, 52), QColor(246, 246, 246));
    p.fillRect(QRect(width / 4, 52, width, 1), QColor(200, 200, 200));
    for (int y = 80; y < height - 80; y += 44) p.fillRect(QRect(width / 4 + 60, y, width / 3, 14), QColor(40, 40, 40));
    return image;
}

struct FeedFrames final : NoFrames {};

struct FixedTracking final : WindowTracking {
    std::function<void(const QRectF&)> moved, ended;
    std::function<void()> hidden, gone;
    std::function<void(const QRectF&)>& onMoved() override { return moved; }
    std::function<void(const QRectF&)>& onMoveEnded() override { return ended; }
    std::function<void()>& onHidden() override { return hidden; }
    std::function<void()>& onGone() override { return gone; }
    void start(const WatchedWindow&) override {}
    void stop() override {}
};

// Frames of a watch already past its first frame, each with one small
// change, through the controller into the pipeline's intake (nothing to
// read: the reader is the null one).
void BM_WatchControllerPerFrame(benchmark::State& state) {
    auto& services = sim();
    Defaults defaults;
    Prefs prefs{defaults};
    auto frames = std::make_unique<FeedFrames>();
    FeedFrames* feed = frames.get();
    WatchController controller(nullptr, std::make_unique<NoPainting>(), std::move(frames), &prefs,
                               std::make_unique<FixedTracking>(), std::make_unique<NoCovers>());
    controller.pipeline().areaQueue = std::make_shared<SerialQueue>(QStringLiteral("bench.watch.area"));
    controller.hasPermission = [] { return true; };
    controller.describeApp = [](std::int32_t) {
        return std::pair<std::optional<QString>, QString>(QStringLiteral("chat"), QStringLiteral("Chat"));
    };
    controller.securePid = [] { return std::optional<std::int32_t>(); };
    controller.notify = [](const QString&) {};
    controller.badge = [](std::optional<QRectF>) {};
    controller.outline = [](std::optional<WatchedWindow>) {};
    WatchedWindow watched;
    watched.pid = 42;
    watched.windowID = 500;
    watched.frame = QRectF(0, 0, 960, 540);
    watched.appName = QStringLiteral("Chat");
    controller.start(watched);
    Frame frame;
    frame.image = chatPicture(960, 540);
    frame.changed = {QRectF(0, 0, 960, 540)};
    feed->onFrame()(frame);
    controller.pipeline().areaQueue->drain(10);
    services.time().runPending();
    if (controller.state() != WatchController::State::watching) state.SkipWithError("the watch did not start");
    frame.changed = {QRectF(300, 200, 200, 20)};
    for (auto _ : state) {
        feed->onFrame()(frame);
        services.time().runPending();
    }
    controller.stop(QStringLiteral("bench"), true);
    controller.pipeline().areaQueue->drain(10);
    services.time().runPending();
}
BENCHMARK(BM_WatchControllerPerFrame)->Unit(benchmark::kMicrosecond);

// The blank test of a first frame at 1920 × 1080 (white: the whole
// sampled picture is looked at).
void BM_BlankTest1080p(benchmark::State& state) {
    QImage image(1920, 1080, QImage::Format_RGBA8888);
    image.fill(Qt::white);
    for (auto _ : state)
        benchmark::DoNotOptimize(Frame::isBlank(image.constBits(), image.sizeInBytes(), image.width(), image.height()));
}
BENCHMARK(BM_BlankTest1080p)->Unit(benchmark::kMillisecond);

// Twenty windows on the simulated desktop, their panes known: each hover
// finds the window under the pointer and the pane it would pick.
void BM_PickerHover(benchmark::State& state) {
    auto& services = sim();
    QList<quint32> numbers;
    for (int i = 0; i < 20; ++i) {
        Platform::WindowInfo window;
        window.ownerPid = 100 + i;
        window.ownerName = QStringLiteral("App %1").arg(i);
        window.frame = QRectF(40 * i, 30 * i, 800, 600);
        numbers.append(services.desktop().addWindow(window));
    }
    WindowPicker picker;
    picker.capturePanes = [](WindowEntry) -> Task<std::optional<MessageArea::Columns>> {
        co_return MessageArea::Columns{};
    };
    picker.show();
    services.time().runPending();
    if (picker.entries().size() < 20) state.SkipWithError("the windows are not offered");
    int step = 0;
    int outlined = 0;
    for (auto _ : state) {
        const QPointF point(100 + (step * 37) % 1200, 100 + (step * 23) % 800);
        outlined += picker.hover(point) ? 1 : 0;
        ++step;
    }
    state.counters["outlined"] = double(outlined) / double(std::max(step, 1));
    picker.close();
    services.time().runPending();
    for (quint32 number : numbers) services.desktop().removeWindow(number);
}
BENCHMARK(BM_PickerHover)->Unit(benchmark::kMicrosecond);

// One picture of a 1440 × 900 chat window taken and its columns found, as
// the picker does once per window off the main thread.
void BM_PaneCapture(benchmark::State& state) {
    auto& services = sim();
    Platform::WindowInfo window;
    window.ownerPid = 300;
    window.ownerName = QStringLiteral("Chat");
    window.frame = QRectF(0, 0, 1440, 900);
    const quint32 number = services.desktop().addWindow(window);
    services.windowCapture().setWindowPicture(number, chatPicture(1440, 900));
    const WindowEntry entry{300, number, window.frame, true};
    int found = 0;
    for (auto _ : state) {
        bool done = false;
        detach([](WindowEntry entry, bool* done, int* found) -> Task<void> {
            const auto panes = co_await WindowPicker::windowPanes(entry);
            if (panes && !panes->isEmpty()) ++*found;
            *done = true;
        }(entry, &done, &found));
        QDeadlineTimer deadline(10000);
        while (!done && !deadline.hasExpired()) {
            services.time().runPending();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        }
    }
    if (found == 0) state.SkipWithError("no panes were found");
    services.desktop().removeWindow(number);
}
BENCHMARK(BM_PaneCapture)->Unit(benchmark::kMillisecond);

} // namespace
