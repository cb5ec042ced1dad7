#include <benchmark/benchmark.h>

#include "BenchTexts.h"
#include "Zephlet/Text/TermGuard.h"

using BenchTexts::chatSentence;

static void BM_TermGuardChatSentence(benchmark::State& state) {
    const QString source = chatSentence();
    const QString from = QStringLiteral("zh-Hans"), to = QStringLiteral("en");
    // What the translator gives back: the masked text (placeholders intact).
    const TermGuard once(source, from, to);
    const QString translation = once.masked();
    if (once.slots().size() < 3 || !once.restore(translation)) state.SkipWithError("sentence not guarded as expected");
    for (auto _ : state) {
        TermGuard guard(source, from, to);
        auto restored = guard.restore(translation);
        benchmark::DoNotOptimize(restored);
    }
    state.counters["chars"] = double(Text::characterCount(source));
}
BENCHMARK(BM_TermGuardChatSentence)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);

static void BM_TermGuardPrivacy(benchmark::State& state) {
    const QString source = chatSentence();
    for (auto _ : state) {
        TermGuard guard(source, QStringLiteral("zh-Hans"), QStringLiteral("en"),
                        TermGuard::PlaceholderStyle::whiteSquare, TermGuard::Scope::privacy);
        benchmark::DoNotOptimize(guard.restore(guard.masked()));
    }
}
BENCHMARK(BM_TermGuardPrivacy)->Unit(benchmark::kMicrosecond)->Repetitions(10)->ReportAggregatesOnly(true);
