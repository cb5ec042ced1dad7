// On-device translation with Apertium, English to Spanish: a warm pipeline
// against running the `apertium` command once per sentence, in one run.
//
//   ./build/bench/zephlet_bench --benchmark_filter=Apertium
//
// Both report the median of their repetitions; the warm one must stay at
// or under 10 ms a sentence and at least 40 times faster than the command.
// BM_ApertiumFirstAfterArming times the first text typed a moment after
// the bar is armed, its pipeline started cold.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <benchmark/benchmark.h>

#include "Platform/Linux/ApertiumTranslation.h"
#include "Platform/OnDeviceTranslation.h"
#include "Platform/Platform.h"

namespace {

using Platform::Linux::ApertiumTranslation;

const QString kSentences[] = {
    QStringLiteral("The weather in the mountains was cold and windy all day yesterday."),
    QStringLiteral("Please send me the report before the meeting starts next Monday morning."),
    QStringLiteral("My brother bought a new car because his old one broke down."),
};

bool pairInstalled() {
    const auto modes = Platform::Linux::Apertium::installedModes(Platform::Linux::Apertium::defaultModeFolders());
    return ApertiumTranslation::resolve(modes, QStringLiteral("en"), QStringLiteral("es")).mode.has_value();
}

// Runs the event loop until the task ends; its value, or what it threw.
template <typename T>
T wait(Task<T>&& task) {
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;
    [](Task<T> t, auto& v, std::exception_ptr& e) -> Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                v.emplace(true);
            } else {
                v.emplace(co_await std::move(t));
            }
        } catch (...) {
            e = std::current_exception();
        }
    }(std::move(task), value, error);
    QDeadlineTimer deadline(60000);
    while (!value && !error && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    if (error) std::rethrow_exception(error);
    if (!value) throw std::runtime_error("no answer");
    if constexpr (!std::is_void_v<T>) return std::move(*value);
}

void BM_ApertiumWarmPipeline(benchmark::State& state) {
    if (!pairInstalled()) {
        state.SkipWithError("apertium-eng-spa is not installed");
        return;
    }
    // The program's own services: the real engine behind the real event loop.
    auto session = Platform::translation().session(QStringLiteral("en"), QStringLiteral("es"));
    wait(session->prepareTranslation());
    wait(session->translate(kSentences[0])); // loads the language data
    size_t i = 0;
    for (auto _ : state) {
        auto response = wait(session->translate(kSentences[i++ % std::size(kSentences)]));
        benchmark::DoNotOptimize(response.targetText);
    }
}
BENCHMARK(BM_ApertiumWarmPipeline)->Unit(benchmark::kMillisecond)->Iterations(30)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_ApertiumCommandPerSentence(benchmark::State& state) {
    if (!pairInstalled()) {
        state.SkipWithError("apertium-eng-spa is not installed");
        return;
    }
    size_t i = 0;
    for (auto _ : state) {
        QProcess process;
        process.start(QStringLiteral("apertium"), {QStringLiteral("-u"), QStringLiteral("eng-spa")});
        process.write(kSentences[i++ % std::size(kSentences)].toUtf8());
        process.closeWriteChannel();
        process.waitForFinished(60000);
        benchmark::DoNotOptimize(process.readAllStandardOutput());
    }
}
BENCHMARK(BM_ApertiumCommandPerSentence)->Unit(benchmark::kMillisecond)->Iterations(3)->Repetitions(5)->ReportAggregatesOnly(true);

// The first translation after the bar is armed: arming starts the
// direction's pipeline (it rests until then, and again after a few quiet
// minutes), and the user's first text comes the given milliseconds later;
// the time from that text to its answer. Argument -1: nothing armed, the
// text starts the pipeline itself. A fresh engine each time, so every
// pipeline starts cold.
void BM_ApertiumFirstAfterArming(benchmark::State& state) {
    if (!pairInstalled()) {
        state.SkipWithError("apertium-eng-spa is not installed");
        return;
    }
    const int after = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        ApertiumTranslation engine;
        auto session = engine.session(QStringLiteral("en"), QStringLiteral("es"));
        if (after >= 0) {
            detach([](ApertiumTranslation& e) -> Task<void> {
                try {
                    co_await e.prepare(QStringLiteral("en"), QStringLiteral("es"));
                } catch (...) {
                }
            }(engine));
            QDeadlineTimer typed(after);
            while (!typed.hasExpired())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        state.ResumeTiming();
        auto response = wait(session->translate(kSentences[1]));
        benchmark::DoNotOptimize(response.targetText);
        state.PauseTiming();
        engine.stop();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ApertiumFirstAfterArming)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->UseRealTime()
    ->Arg(-1)
    ->Arg(0)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000);

} // namespace
