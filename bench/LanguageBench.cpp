#include <benchmark/benchmark.h>

#include "Platform/Platform.h"
#include "Zephlet/Text/BackCheck.h"
#include "Zephlet/Text/LanguageDetect.h"

// Language detection on the real recogniser (CLD2: the benchmark program
// runs on the real platform services), once per typed sentence.
namespace {

const QStringList kSupported = {"en", "en-GB",   "es",      "fr", "de", "it", "pt", "pt-BR", "ru", "ja",
                                "ko", "zh-Hans", "zh-Hant", "ar", "th", "vi", "id", "tr",    "pl", "nl"};

// 100 characters each.
const QString kEnglish =
    QStringLiteral("Could you send me the updated schedule before Thursday? I want to check the times with the team.");
const QString kChinese = QString::fromUtf8(
    "请你在星期四之前把更新后的日程表发给我，我想和团队核对一下时间安排。另外下午三点的会议室还没有订好，麻烦你帮忙确认"
    "一下是否可以换到四楼的大会议室，谢谢你的帮助和耐心。我们明天上午见面再详细讨论吧。");
const QString kMixed = QString::fromUtf8(
    "Let's meet at the station near the big bookstore at half past three tomorrow afternoon, ok? 车站见");

void detect(benchmark::State& state, const QString& text) {
    benchmark::DoNotOptimize(LanguageDetect::detect(text, kSupported, QStringLiteral("en"), "zh-Hans", "en"));
    for (auto _ : state)
        benchmark::DoNotOptimize(LanguageDetect::detect(text, kSupported, QStringLiteral("en"), "zh-Hans", "en"));
}

// The recogniser's own call on the same text. Detection asks it once (twice
// for mixed scripts) and must cost at most 3 times as much on short text:
// compare BM_DetectShort with BM_RecognizeShort.
void recognize(benchmark::State& state, const QString& text) {
    Platform::LanguageRecognition& recognition = Platform::languageRecognition();
    for (auto _ : state) benchmark::DoNotOptimize(recognition.dominantLanguage(text));
}

// A typical short chat message.
const QString kShort = QStringLiteral("See you at noon");

void BM_DetectShort(benchmark::State& state) { detect(state, kShort); }
void BM_RecognizeShort(benchmark::State& state) { recognize(state, kShort); }
void BM_DetectEnglish(benchmark::State& state) { detect(state, kEnglish.left(100)); }
void BM_RecognizeEnglish(benchmark::State& state) { recognize(state, kEnglish.left(100)); }
void BM_DetectChinese(benchmark::State& state) { detect(state, kChinese.left(100)); }
void BM_DetectMixedScript(benchmark::State& state) { detect(state, kMixed.left(100)); }

void differs(benchmark::State& state, const QString& source, const QString& back, const QString& language) {
    for (auto _ : state)
        benchmark::DoNotOptimize(BackCheck::differs(source, back, language));
}

void BM_BackCheckEnglish(benchmark::State& state) {
    differs(state,
            QStringLiteral(
                "The meeting moved to 14:30 on Thursday, room 3 on the second floor; see https://example.com/plan."),
            QStringLiteral(
                "The meeting has moved to 2:30 pm on Thursday, room three on floor 2; see https://example.com/plan."),
            QStringLiteral("en"));
}

void BM_BackCheckChinese(benchmark::State& state) {
    differs(state, QString::fromUtf8("会议改到星期四下午三点半，在二楼3号会议室，一共十五个人参加。"),
            QString::fromUtf8("会议改到周四下午3点半，在二楼三号会议室，共15人参加。"), QStringLiteral("zh-Hans"));
}

} // namespace

// Medians over repetitions, as the speed targets are stated.
BENCHMARK(BM_DetectShort)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecognizeShort)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_RecognizeEnglish)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DetectEnglish)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DetectChinese)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_DetectMixedScript)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_BackCheckEnglish)->Repetitions(9)->ReportAggregatesOnly(true);
BENCHMARK(BM_BackCheckChinese)->Repetitions(9)->ReportAggregatesOnly(true);
