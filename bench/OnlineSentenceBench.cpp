#include <benchmark/benchmark.h>

#include "BenchTexts.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Text/Glossary/UserGlossary.h"
#include "Zephlet/Text/Text.h"

// What the input bar pays on every typing update before the cache answers:
// the glossary term shortcut, the slang rewrite, the privacy guard, the
// glossary hits and the cache key, for a 200-character Chinese chat sentence
// and a full glossary of 200 entries.

namespace {

using BenchTexts::chatSentence;

UserGlossary fullGlossary() {
    QList<GlossaryEntry> entries;
    for (int i = 0; i < UserGlossary::defaultLimit - 2; ++i)
        entries.append(GlossaryEntry{QUuid::createUuid(), QStringLiteral("term%1").arg(i),
                                     i % 2 ? std::optional(QStringLiteral("target%1").arg(i)) : std::nullopt,
                                     QStringLiteral("en"), QDateTime()});
    entries.append(GlossaryEntry{QUuid::createUuid(), QStringLiteral("报价单"), QStringLiteral("quotation"),
                                 QStringLiteral("en"), QDateTime()});
    entries.append(
        GlossaryEntry{QUuid::createUuid(), QStringLiteral("样品费"), std::nullopt, std::nullopt, QDateTime()});
    return UserGlossary(entries);
}

} // namespace

static void BM_OnlineSentencePreparation(benchmark::State& state) {
    const QString text = chatSentence();
    const UserGlossary glossary = fullGlossary();
    const QString from = QStringLiteral("zh-Hans"), to = QStringLiteral("en");
    const auto once = OnlineTranslation::prepare(text, from, to, glossary);
    if (once.hits.pairs.isEmpty() || once.guard.slots().size() < 2)
        state.SkipWithError("sentence not prepared as expected");
    for (auto _ : state) {
        auto term = OnlineTranslation::termShortcut(text, glossary, to);
        auto prepared = OnlineTranslation::prepare(text, from, to, glossary);
        auto key = OnlineTranslation::cacheKey(from, to, Tone::chat, prepared.hits.fingerprint(), text);
        benchmark::DoNotOptimize(term);
        benchmark::DoNotOptimize(key);
    }
    state.counters["chars"] = double(Text::characterCount(text));
}
BENCHMARK(BM_OnlineSentencePreparation)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
