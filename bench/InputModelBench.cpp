// The input bar's live translation on the real Apertium engine, English to
// Spanish: from the keystroke that completes a short sentence to its
// translation on show, less the 0.4 s the model waits for typing to pause.
//
//   ./build/bench/zephlet_bench --benchmark_filter=InputModel
//
// The engine is warm (the model starts it when it learns the pair). The
// median must stay at or under 30 ms.
//
// Beside it, one keystroke in the bar with a 10,000-character text typed
// and its 10,000-character translation on show: the model's typing flow,
// the bar's redraw and the new size its panel takes. The median must stay
// at or under 5 ms. `BM_InputModelKeystrokeInALongText` is the model's
// share alone.
//
//   ./build/bench/zephlet_bench --benchmark_filter=InputBar

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QKeyEvent>

#include <algorithm>
#include <benchmark/benchmark.h>
#include <vector>

#include "Platform/Linux/ApertiumTranslation.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/BarField.h"
#include "Zephlet/InputBar/InputBarView.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/InputBar/TwoLayerBar.h"
#include "Zephlet/Keys/Filler.h"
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

void BM_InputBarKeystrokeInALongText(benchmark::State& state) {
    Defaults store;
    Prefs prefs(store);
    prefs.setNativeLanguage(QStringLiteral("zh-Hans"));
    prefs.setForeignLanguage(QStringLiteral("en"));
    prefs.setTypingSource(QStringLiteral("auto"));
    prefs.setBackTranslation(true);
    OnlineTranslation online(nullptr, prefs, store);
    InputModel model(InputModel::Services{&prefs, &online, nullptr, nullptr});
    auto* view = new InputBarView(model);
    InputPanel panel(view);

    const QString sentence = QStringLiteral("明天上午十点的会议改到下午三点，地点还是三楼的大会议室。");
    const QString translated = QStringLiteral("Tomorrow's 10 a.m. meeting has moved to 3 p.m., still in the large "
                                              "meeting room on the third floor. ");
    QString source;
    while (source.size() < 10000) source += sentence;
    QString translation;
    while (translation.size() < 10000) translation += translated;
    model.setSource(source.left(10000));
    model.setTranslation(translation.left(10000));
    (void)panel.present(Filler::Target{}, false);
    BarField* field = view->twoLayer()->sourceField();
    field->setFocus();
    field->moveCursor(QTextCursor::End);
    QCoreApplication::processEvents();

    const auto settle = [] {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    };
    std::vector<double> costs;
    bool typeLetter = true;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // A letter typed at the end, then taken back, in turns.
        QKeyEvent key(QEvent::KeyPress, typeLetter ? Qt::Key_A : Qt::Key_Backspace, Qt::NoModifier,
                      typeLetter ? QStringLiteral("好") : QString());
        QCoreApplication::sendEvent(field, &key);
        settle();
        const double cost = double(clock.nsecsElapsed()) / 1e9;
        if (model.source().size() != (typeLetter ? 10001 : 10000)) {
            state.SkipWithError("the keys did not reach the bar's text");
            return;
        }
        typeLetter = !typeLetter;
        costs.push_back(cost);
        state.SetIterationTime(cost);
    }
    std::sort(costs.begin(), costs.end());
    state.counters["p50_ms"] = costs[costs.size() / 2] * 1000;
    state.counters["max_ms"] = costs.back() * 1000;
    panel.orderOut();
}
BENCHMARK(BM_InputBarKeystrokeInALongText)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(200);

// The model's share of that keystroke: its typing flow alone, no view.
void BM_InputModelKeystrokeInALongText(benchmark::State& state) {
    Defaults store;
    Prefs prefs(store);
    prefs.setNativeLanguage(QStringLiteral("zh-Hans"));
    prefs.setForeignLanguage(QStringLiteral("en"));
    prefs.setTypingSource(QStringLiteral("auto"));
    OnlineTranslation online(nullptr, prefs, store);
    InputModel model(InputModel::Services{&prefs, &online, nullptr, nullptr});
    QString source;
    while (source.size() < 10000) source += QStringLiteral("明天上午十点的会议改到下午三点，地点还是三楼的大会议室。");
    source.truncate(10000);
    model.setSource(source);
    bool typeLetter = true;
    for (auto _ : state) {
        model.setSource(typeLetter ? source + QStringLiteral("好") : source);
        typeLetter = !typeLetter;
    }
}
BENCHMARK(BM_InputModelKeystrokeInALongText)->Unit(benchmark::kMillisecond)->Iterations(200);

} // namespace
