#include <benchmark/benchmark.h>

#include "Allocations.h"
#include "Platform/KeyEvent.h"
#include "Zephlet/Keys/KeyRouting.h"

namespace {
using Platform::KeyEvent;

KeyTapState routingState() {
    KeyTapState state;
    state.active = true;
    state.barShown = true;
    state.targetPid = 42;
    state.frontPid = 42;
    // The five hot keys in force.
    const quint32 controlOption = KeyModifiers::control | KeyModifiers::option;
    state.hotKeys = {{17, controlOption, QStringLiteral("T")},
                     {1, controlOption, QStringLiteral("S")},
                     {3, controlOption, QStringLiteral("F")},
                     {9, controlOption, QStringLiteral("V")},
                     {17, KeyModifiers::control | KeyModifiers::shift, QStringLiteral("T")}};
    return state;
}

KeyEvent letter() {
    KeyEvent event;
    event.keyCode = 0;
    event.characters = Platform::KeyText::from(QStringLiteral("a"));
    event.charactersIgnoringModifiers = event.characters;
    event.targetPid = 42;
    return event;
}

void report(benchmark::State& state, long allocations) {
    state.counters["allocations_per_decision"] =
        benchmark::Counter(double(allocations) / double(state.iterations()), benchmark::Counter::kDefaults);
}
} // namespace

// A letter typed into the application while the bar shows: it takes the
// keyboard, keeping a copy of the key at the head of the switch queue.
static void BM_KeyRoutingTakeKeyboard(benchmark::State& state) {
    KeyTapState keys = routingState();
    const KeyEvent key = letter();
    const long before = allocationCount();
    for (auto _ : state) {
        keys.switching = false;
        auto decision = KeyRouting::decide(key, 42, keys, false);
        benchmark::DoNotOptimize(decision);
    }
    report(state, allocationCount() - before);
}
BENCHMARK(BM_KeyRoutingTakeKeyboard);

// An arrow key in the application while the bar shows, empty: it passes
// and the bar follows the caret.
static void BM_KeyRoutingPassFollow(benchmark::State& state) {
    KeyTapState keys = routingState();
    KeyEvent key = letter();
    key.keyCode = 123;
    key.flags = Platform::KeyFlags::function;
    const long before = allocationCount();
    for (auto _ : state) {
        auto decision = KeyRouting::decide(key, 42, keys, false);
        benchmark::DoNotOptimize(decision);
    }
    report(state, allocationCount() - before);
    if (keys.switching || !keys.queue.empty()) state.SkipWithError("the arrow took the keyboard: not the pass path");
}
BENCHMARK(BM_KeyRoutingPassFollow);

// The same arrow while the bar holds text: it takes the keyboard, the
// key queued for the bar. Each decision starts from an idle switch with an
// empty queue, so the queue never grows across iterations.
static void BM_KeyRoutingArrowTakesKeyboard(benchmark::State& state) {
    KeyTapState keys = routingState();
    keys.barHasText = true;
    keys.queue.reserve(4);
    KeyEvent key = letter();
    key.keyCode = 123;
    key.flags = Platform::KeyFlags::function;
    const long before = allocationCount();
    for (auto _ : state) {
        keys.switching = false;
        keys.queue.clear();
        auto decision = KeyRouting::decide(key, 42, keys, false);
        benchmark::DoNotOptimize(decision);
    }
    report(state, allocationCount() - before);
    if (keys.queue.size() != 1) state.SkipWithError("the arrow did not take the keyboard");
}
BENCHMARK(BM_KeyRoutingArrowTakesKeyboard);

// A letter in single-line mode with an input method composing.
static void BM_KeyRoutingSingleLineLetter(benchmark::State& state) {
    KeyTapState keys = routingState();
    keys.single = true;
    keys.imeComposes = true;
    const KeyEvent key = letter();
    const long before = allocationCount();
    for (auto _ : state) {
        auto decision = KeyRouting::decide(key, 42, keys, false);
        benchmark::DoNotOptimize(decision);
    }
    report(state, allocationCount() - before);
}
BENCHMARK(BM_KeyRoutingSingleLineLetter);
