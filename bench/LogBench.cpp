#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "Zephlet/Core/Log.h"

// Cost of Log::event on the calling thread: building the line and queueing
// the write (the disk work happens on the log's own queue).
static void BM_LogEventThreeFields(benchmark::State& state) {
    QTemporaryDir dir;
    Log::setLocation(dir.filePath(QStringLiteral("events.log")));
    const Log::Fields fields = {{QStringLiteral("app"), QStringLiteral("com.example.chat")},
                                {QStringLiteral("ms"), QStringLiteral("123")},
                                {QStringLiteral("reason"), QStringLiteral("return")}};
    int n = 0;
    for (auto _ : state) {
        Log::event(QStringLiteral("bar_commit"), fields);
        // Keep the queue from growing without bound during long runs.
        if (++n % 4096 == 0) {
            state.PauseTiming();
            Log::drain(10);
            state.ResumeTiming();
        }
    }
    Log::drain(10);
    Log::setLocation(QString());
}
BENCHMARK(BM_LogEventThreeFields);
