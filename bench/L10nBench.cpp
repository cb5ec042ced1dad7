#include <benchmark/benchmark.h>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/UILanguage.h"

// Interface texts: a look-up once its table is loaded (every label of every
// window reads one), and the first look-up of a table, which loads it.
namespace {

const QString kTable = QStringLiteral("Settings");
const QString kKey = QStringLiteral("settings.hotkey.footnote.linux");
const QString kDefault = QStringLiteral("同时按住这几个键");

void BM_L10nLookupLoaded(benchmark::State& state) {
    UILanguage::setInterfaceCode(QStringLiteral("de"));
    L10n::reset();
    benchmark::DoNotOptimize(L10n::text(kTable, kKey, kDefault));
    for (auto _ : state) benchmark::DoNotOptimize(L10n::text(kTable, kKey, kDefault));
}
BENCHMARK(BM_L10nLookupLoaded);

// The largest table (Settings) of a language whose texts are not Latin.
void BM_L10nTableLoad(benchmark::State& state) {
    UILanguage::setInterfaceCode(QStringLiteral("ru"));
    for (auto _ : state) {
        L10n::reset();
        benchmark::DoNotOptimize(L10n::text(kTable, kKey, kDefault));
    }
}
BENCHMARK(BM_L10nTableLoad)->Unit(benchmark::kMicrosecond);

void BM_L10nFormatCounts(benchmark::State& state) {
    UILanguage::setInterfaceCode(QStringLiteral("ar"));
    L10n::reset();
    for (auto _ : state)
        benchmark::DoNotOptimize(L10n::format(L10n::text(QStringLiteral("Glossary"), QStringLiteral("glossary.used"),
                                                         QStringLiteral("已用 %lld / %lld 条")),
                                              {L10n::number(1234), L10n::number(200)}));
}
BENCHMARK(BM_L10nFormatCounts);

} // namespace
