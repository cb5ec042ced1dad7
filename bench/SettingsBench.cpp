/*
 * Measures the settings code from its parts up to the whole window. The smaller benchmarks build
 * their options or widgets before the loop, so the loop times the call under test. Loading is
 * asynchronous and goes through wait(), which turns the event loop until the task ends. The window
 * benchmark keeps its own timers and reports through counters.
 */
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QGridLayout>
#include <QPushButton>
#include <QWidget>

#include <memory>

#include "ProcessMemory.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Settings/LanguageGrid.h"
#include "Zephlet/Settings/SettingsWindowController.h"
#include "Zephlet/Text/LanguageOptions.h"
#include "Zephlet/Views/DialogWindow.h"
#include "Zephlet/Views/KeyLoop.h"

// The settings window's costs: the language list from the real engine
// (Apertium's modes and catalogue, about 60 names), menus and cell widths
// over 80 options, one Tab step over 150 widgets, the first and later
// shows of the window and what it holds in memory. Targets: load 20 ms,
// menu and cell width 5 ms, a Tab step 1 ms, first show 300 ms, later
// shows 30 ms, 15 MB.
namespace {

// Runs a task to its end from plain code by pumping the event loop, for at most 10 s; past that
// the caller gets a default-made T.
template <typename T>
T wait(Task<T>&& task) {
    std::optional<T> out;
    bool done = false;
    // The lambda captures nothing and takes its state as parameters: those are kept in the
    // coroutine's frame, while captures would go with the temporary closure at the first
    // suspension.
    detach([](Task<T> t, std::optional<T>* out, bool* done) -> Task<void> {
        out->emplace(co_await std::move(t));
        *done = true;
    }(std::move(task), &out, &done));
    QDeadlineTimer deadline(10000);
    while (!done && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return out.value_or(T{});
}

QList<LanguageOption> eighty() {
    QList<LanguageOption> out;
    const QStringList codes = {"en", "es", "fr", "de", "it", "pt", "ru", "ja", "ko", "zh-Hans", "zh-Hant", "ar",
                               "th", "vi", "id", "tr", "pl", "nl", "uk", "hi"};
    // The 20 real codes come first, then made-up ones from x20 to x79; every third entry, from 0,
    // has its second field true.
    for (int i = 0; i < 80; ++i)
        out.append({i < codes.size() ? codes.at(i) : QStringLiteral("x%1").arg(i), i % 3 == 0});
    return out;
}

void BM_LanguageOptionsLoad(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(wait(LanguageOptions::load()));
    state.counters["languages"] = double(LanguageOptions::loadedIDs().size());
}
BENCHMARK(BM_LanguageOptionsLoad)->Unit(benchmark::kMillisecond);

void BM_MenuOf80(benchmark::State& state) {
    const QList<LanguageOption> options = eighty();
    for (auto _ : state)
        benchmark::DoNotOptimize(LanguagePair::menu(options, true));
}
BENCHMARK(BM_MenuOf80)->Unit(benchmark::kMillisecond);

void BM_CellWidthOf80(benchmark::State& state) {
    const QList<LanguageOption> options = eighty();
    const QFont font;
    for (auto _ : state)
        benchmark::DoNotOptimize(LanguageGrid::cellWidth(options, true, font));
}
BENCHMARK(BM_CellWidthOf80)->Unit(benchmark::kMillisecond);

void BM_KeyLoopStepOver150(benchmark::State& state) {
    QWidget window;
    auto* grid = new QGridLayout(&window);
    QList<QPushButton*> buttons;
    for (int i = 0; i < 150; ++i) {
        buttons.append(new QPushButton(QStringLiteral("b%1").arg(i), &window));
        // Ten to a row: button 149 lands in row 14, column 9.
        grid->addWidget(buttons.last(), i / 10, i % 10);
    }
    window.show();
    QApplication::processEvents();
    int at = 0;
    for (auto _ : state) {
        QWidget* next = KeyLoop::step(buttons.at(at), &window, nullptr, true);
        benchmark::DoNotOptimize(next);
        // The start moves on by one whatever step() returned, and wraps after 149, so the time
        // averages over the whole grid.
        at = (at + 1) % 150;
    }
}
BENCHMARK(BM_KeyLoopStepOver150)->Unit(benchmark::kMicrosecond);

// The window up to its first painted frame, then hidden and shown again.
void BM_SettingsWindowShows(benchmark::State& state) {
    for (auto _ : state) {
        Defaults defaults;
        const double before = residentMiB();
        QElapsedTimer first;
        first.start();
        auto controller = std::make_unique<SettingsWindowController>(
            defaults, &SettingsWindowController::makePage, [](QWidget* window) { window->show(); });
        controller->show(std::nullopt);
        QWidget* window = controller->window();
        // repaint() paints at once instead of queuing, so the frame falls inside the timed span.
        window->repaint();
        QApplication::processEvents();
        const double firstMs = first.nsecsElapsed() / 1e6;
        const double after = residentMiB();
        QElapsedTimer later;
        double laterMs = 0;
        for (int i = 0; i < 10; ++i) {
            window->hide();
            // Restarted after hide(), which leaves hiding out of the figure.
            later.restart();
            controller->show(std::nullopt);
            window->repaint();
            QApplication::processEvents();
            laterMs += later.nsecsElapsed() / 1e6;
        }
        // Each iteration overwrites these counters, so the last window's values are the ones
        // reported.
        state.counters["first_ms"] = firstMs;
        state.counters["later_ms"] = laterMs / 10;
        state.counters["window_MB"] = after - before;
        controller.reset();
    }
}
BENCHMARK(BM_SettingsWindowShows)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace
