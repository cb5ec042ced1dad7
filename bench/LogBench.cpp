#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include "Allocations.h"
#include "Zephlet/Core/Log.h"

// Cost of Log::event on the calling thread: building the line and handing
// it to the log's own thread, which does the disk work. Counts the
// allocations per event by operator new (Qt's byte arrays, the line's own
// bytes among them, come from malloc and are not counted).
static void BM_LogEventThreeFields(benchmark::State& state) {
    QTemporaryDir dir;
    Log::setLocation(dir.filePath(QStringLiteral("events.log")));
    const Log::Fields fields = {{QStringLiteral("app"), QStringLiteral("com.example.chat")},
                                {QStringLiteral("ms"), QStringLiteral("123")},
                                {QStringLiteral("reason"), QStringLiteral("return")}};
    int n = 0;
    long allocations = 0;
    long before = allocationCount();
    for (auto _ : state) {
        Log::event(QStringLiteral("bar_commit"), fields);
        // Keep the queue from growing without bound during long runs.
        if (++n % 4096 == 0) {
            state.PauseTiming();
            allocations += allocationCount() - before;
            Log::drain(10);
            before = allocationCount();
            state.ResumeTiming();
        }
    }
    allocations += allocationCount() - before;
    state.counters["allocations_per_event"] = double(allocations) / double(state.iterations());
    Log::drain(10);
    Log::setLocation(QString());
}
BENCHMARK(BM_LogEventThreeFields);
