// The input bar's live translation on the real Apertium engine, English to
// Spanish: from the keystroke that completes a short sentence to its
// translation on show, less the 0.4 s the model waits for typing to pause.
//
//   ./build/bench/zephlet_bench --benchmark_filter=InputModel
//
// The engine is warm (the model starts it when it learns the pair). The
// median must stay at or under 30 ms.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

#include "Platform/Linux/ApertiumTranslation.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Online/OnlineTranslation.h"

namespace {

using Platform::Linux::ApertiumTranslation;

const QString kSentences[] = {
    QStringLiteral("See you at the station at six."),
    QStringLiteral("The meeting moved to Friday morning."),
    QStringLiteral("Thanks for the photos of the garden."),
};

bool pairInstalled() {
    const auto modes = Platform::Linux::Apertium::installedModes(Platform::Linux::Apertium::defaultModeFolders());
    return ApertiumTranslation::resolve(modes, QStringLiteral("en"), QStringLiteral("es")).mode.has_value();
}

// Turns the event loop until `done` holds; false after 30 s.
template <typename F>
bool spinUntil(F done) {
    QDeadlineTimer deadline(30000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    return done();
}

void BM_InputModelKeystrokeToTranslation(benchmark::State& state) {
    if (!pairInstalled()) {
        state.SkipWithError("apertium-eng-spa is not installed");
        return;
    }
    Defaults store;
    Prefs prefs(store);
    prefs.setNativeLanguage(QStringLiteral("en"));
    prefs.setForeignLanguage(QStringLiteral("es"));
    prefs.setTypingSource(QStringLiteral("auto"));
    OnlineTranslation online(nullptr, prefs, store);
    InputModel model(InputModel::Services{&prefs, &online, nullptr, nullptr});
    model.start();

    // Warm: the pair is known and a first sentence went through.
    if (!spinUntil([&] { return model.localPackInstalled() == true; })) {
        state.SkipWithError("the pair's check did not finish");
        return;
    }
    model.setSource(QStringLiteral("Good morning."));
    spinUntil([&] { return !model.translation().isEmpty(); });

    std::vector<double> latencies;
    size_t i = 0;
    for (auto _ : state) {
        model.reset();
        const QString sentence = kSentences[i++ % std::size(kSentences)];
        QElapsedTimer clock;
        clock.start();
        model.setSource(sentence); // the keystroke that completes the sentence
        if (!spinUntil([&] { return model.translatedFor() == sentence; })) {
            state.SkipWithError("no translation");
            return;
        }
        const double beyond = std::max(double(clock.nsecsElapsed()) / 1e9 - model.timing.local, 0.0);
        latencies.push_back(beyond);
        state.SetIterationTime(beyond);
    }
    std::sort(latencies.begin(), latencies.end());
    state.counters["p50_ms"] = latencies[latencies.size() / 2] * 1000;
    state.counters["max_ms"] = latencies.back() * 1000;
}
BENCHMARK(BM_InputModelKeystrokeToTranslation)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

} // namespace
