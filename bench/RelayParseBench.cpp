/*
 * Times RelayTranslator::parse on one fixed in-memory reply: the request and the JSON body are
 * built once before the loop, so no network and no serialising enter the figure.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include "Zephlet/Online/RelayTranslator.h"

// Reading a translation reply of 20 texts (a watch batch of paragraphs),
// with its quota: JSON parse, field checks and the result.
static void BM_RelayParseTwentyTexts(benchmark::State& state) {
    OnlineRequest request;
    request.to = QStringLiteral("zh-Hans");
    request.isScreen = true;
    QJsonArray translations;
    // Each pass adds one text and one translation, so the request and the reply both hold 20
    // entries in the same order.
    for (int i = 0; i < 20; ++i) {
        request.texts.append(QStringLiteral("Paragraph %1 of the window, a sentence or two of ordinary text.").arg(i));
        translations.append(QStringLiteral("窗口中的第 %1 段，一两句普通的文字，翻译得体。").arg(i));
    }
    const QByteArray body =
        QJsonDocument(QJsonObject{
                          {QStringLiteral("t"), translations},
                          {QStringLiteral("quota"), QJsonObject{{QStringLiteral("used"), 12345},
                                                                {QStringLiteral("limit"), 300000},
                                                                {QStringLiteral("reduced"), false},
                                                                {QStringLiteral("month_left"), 999}}},
                      })
            .toJson(QJsonDocument::Compact);
    for (auto _ : state) {
        OnlineResult result = RelayTranslator::parse(body, 200, request);
        benchmark::DoNotOptimize(result);
    }
    // Bytes, not characters: the translations are UTF-8, where each Chinese character takes three.
    state.SetBytesProcessed(state.iterations() * body.size());
}
// Five runs, of which just the aggregates such as mean and median are printed.
BENCHMARK(BM_RelayParseTwentyTexts)->Repetitions(5)->ReportAggregatesOnly(true);
