#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>

#include <memory>

#include "Platform/Linux/AccessibilityBusStatus.h"
#include "Platform/Sim/SimServices.h"
#include "SimOnce.h"
#include "Zephlet/Settings/Onboarding.h"
#include "Zephlet/Settings/StatusMenu.h"
#include "Zephlet/Views/DialogWindow.h"

// The tray menu's and the first run's costs. Targets: a menu refresh (the
// rebuilt items and the icon drawn at every size a tray asks for) 5 ms; a
// trust-poll tick 0.2 ms, which reads a cached answer and never waits on
// the desktop; the first-run window's first painted frame 300 ms.
namespace {

Platform::Sim::VirtualTime& simTime() {
    installSimServicesOnce();
    return static_cast<Platform::Sim::SimServices&>(Platform::Services::shared()).time();
}

StatusMenu::Actions someActions() {
    StatusMenu::Actions actions;
    actions.isEnabled = [] { return true; };
    actions.isWatching = [] { return false; };
    actions.toggleWatch = [] {};
    actions.openInputBar = [] {};
    actions.openSettings = [] {};
    return actions;
}

void BM_StatusMenuRefresh(benchmark::State& state) {
    simTime();
    StatusMenu menu(someActions());
    for (auto _ : state) {
        menu.refresh();
        benchmark::DoNotOptimize(menu.menu()->actions().size());
    }
    state.counters["items"] = double(menu.menu()->actions().size());
}
BENCHMARK(BM_StatusMenuRefresh)->Unit(benchmark::kMillisecond);

// One tick of the menu's trust poll as the scheduler runs it, the trust
// unchanged (the usual case: nothing is rebuilt).
void BM_StatusMenuTrustTick(benchmark::State& state) {
    Platform::Sim::VirtualTime& time = simTime();
    StatusMenu menu(someActions());
    time.advance(StatusMenu::kTrustPollSeconds);
    for (auto _ : state) time.advance(StatusMenu::kTrustPollSeconds);
}
BENCHMARK(BM_StatusMenuTrustTick)->Unit(benchmark::kMicrosecond);

// What the Linux desktop's trust answer costs a poll: the accessibility
// bus's cached IsEnabled, however the bus is doing.
void BM_AccessibilityBusCachedRead(benchmark::State& state) {
    Platform::Linux::AccessibilityBusStatus status;
    QApplication::processEvents();
    for (auto _ : state) benchmark::DoNotOptimize(status.enabled());
}
BENCHMARK(BM_AccessibilityBusCachedRead);

// The first-run window from the decision to show it to its first painted
// frame, at its first page (the try-it translation starts with it).
void BM_FirstRunFirstFrame(benchmark::State& state) {
    simTime();
    double first = -1;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        Onboarding::shared().show(OnboardingModel::Step::tryTranslate);
        DialogWindow* window = Onboarding::shared().window();
        window->repaint();
        QApplication::processEvents();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        if (first < 0) first = seconds;
        Onboarding::shared().tearDown();
        QApplication::processEvents();
    }
    // The process's first show pays for fonts and styles once.
    state.counters["first_ms"] = first * 1000;
}
BENCHMARK(BM_FirstRunFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
