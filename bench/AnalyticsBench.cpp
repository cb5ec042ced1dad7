#include <benchmark/benchmark.h>

#include "Foundation/SerialQueue.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Stats/Analytics.h"

// Cost of Analytics::note on the calling thread (it runs inside every
// Log::event): the table lookup and, for a counted event, queueing the
// count. The store work itself happens on the statistics queue.
namespace {

Analytics::Send noSend() {
    return [](QNetworkRequest, QByteArray) -> Task<Analytics::SendResult> { co_return Analytics::Reply{200}; };
}

void noteLoop(benchmark::State& state, const QString& name, const QMap<QString, QString>& fields) {
    Defaults store;
    store.setBool(QStringLiteral("analyticsEnabled"), true);
    Analytics analytics(store, QUrl(QStringLiteral("https://relay.example.com/v1/stats")), true, false,
                        QStringLiteral("website"), QStringLiteral("1"), 15, noSend());
    const QDateTime at = QDateTime::currentDateTimeUtc();
    int n = 0;
    for (auto _ : state) {
        analytics.note(name, fields, at);
        // Keep the queue from growing without bound.
        if (++n % 1024 == 0) {
            state.PauseTiming();
            Analytics::queue().sync([] {});
            state.ResumeTiming();
        }
    }
    Analytics::queue().sync([] {});
}

void BM_AnalyticsNoteCounted(benchmark::State& state) {
    noteLoop(state, QStringLiteral("filled"),
             {{QStringLiteral("method"), QStringLiteral("ax")},
              {QStringLiteral("ms"), QStringLiteral("123")},
              {QStringLiteral("verified"), QStringLiteral("true")}});
}
BENCHMARK(BM_AnalyticsNoteCounted);

void BM_AnalyticsNoteNotCounted(benchmark::State& state) {
    noteLoop(state, QStringLiteral("bar_commit"),
             {{QStringLiteral("app"), QStringLiteral("com.example.chat")},
              {QStringLiteral("ms"), QStringLiteral("123")},
              {QStringLiteral("reason"), QStringLiteral("return")}});
}
BENCHMARK(BM_AnalyticsNoteNotCounted);

} // namespace
