#include <benchmark/benchmark.h>

#include "Zephlet/Glossary/UserGlossary.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Text.h"

// What the input bar pays on every typing update before the cache answers:
// the glossary term shortcut, the slang rewrite, the privacy guard, the
// glossary hits and the cache key, for a 200-character Chinese chat sentence
// and a full glossary of 200 entries.

namespace {

QString chatSentence() {
    QString s = QStringLiteral(
        "亲，刚才和 @lisa_wang 确认过了，这批大货订单可以打八折，我们下周一之前会把报价单和样品费的明细发给你，"
        "详细的规格、包装要求和交期请看这个链接 https://example.com/orders/2024/spec?id=88 里面的说明，"
        "另外 version 2.14.3 的系统已经上线，如果有任何问题可以随时联系我们的客服团队，我们会尽快回复你，谢谢！");
    while (Text::characterCount(s) < 200)
        s += QStringLiteral("好");
    return Text::prefixCharacters(s, 200);
}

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
