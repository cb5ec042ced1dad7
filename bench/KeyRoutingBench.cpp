#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "Platform/KeyEvent.h"
#include "Zephlet/Keys/KeyRouting.h"

// Every allocation of this program is counted, so a benchmark can report
// how many its loop made.
namespace {
std::atomic<long> gAllocations{0};
}

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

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
    const long before = gAllocations.load();
    for (auto _ : state) {
        keys.switching = false;
        auto decision = KeyRouting::decide(key, 42, keys, false);
        benchmark::DoNotOptimize(decision);
    }
    report(state, gAllocations.load() - before);
}
BENCHMARK(BM_KeyRoutingTakeKeyboard);

// An arrow key in the application while the bar holds text: it passes and
// the bar follows the caret.
static void BM_KeyRoutingPassFollow(benchmark::State& state) {
    KeyTapState keys = routingState();
    keys.barHasText = true;
    KeyEvent key = letter();
    key.keyCode = 123;
    key.flags = Platform::KeyFlags::function;
    const long before = gAllocations.load();
    for (auto _ : state) {
        auto decision = KeyRouting::decide(key, 42, keys, false);
        benchmark::DoNotOptimize(decision);
    }
    report(state, gAllocations.load() - before);
}
BENCHMARK(BM_KeyRoutingPassFollow);

// A letter in single-line mode with an input method composing.
static void BM_KeyRoutingSingleLineLetter(benchmark::State& state) {
    KeyTapState keys = routingState();
    keys.single = true;
    keys.imeComposes = true;
    const KeyEvent key = letter();
    const long before = gAllocations.load();
    for (auto _ : state) {
        auto decision = KeyRouting::decide(key, 42, keys, false);
        benchmark::DoNotOptimize(decision);
    }
    report(state, gAllocations.load() - before);
}
BENCHMARK(BM_KeyRoutingSingleLineLetter);
