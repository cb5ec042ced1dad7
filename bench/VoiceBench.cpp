// Voice dictation without a microphone: converting one captured buffer,
// handing a buffer to the engine on the capture thread, and the on-device
// recogniser over the two recorded clips in Tests/fixtures/voice.
//
//   ./build-rel/bench/zephlet_bench --benchmark_filter=Voice --benchmark_repetitions=3
//
// Targets: one 1024-frame 48 kHz stereo float buffer to 16 kHz 16-bit
// <= 50 us; append <= 5 us with no allocation once running; the decoder's
// real-time factor ("rtf", decoding time over clip length, one core)
// <= 0.7; the start of a dictation with the model loaded <= 150 ms and
// cold (model load) <= 1.5 s.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <numbers>
#include <thread>

#include "Allocations.h"
#include "Platform/Linux/PocketSphinxRecognition.h"
#include "Platform/WavFile.h"
#include "SimOnce.h"
#include "Zephlet/Voice/AnalyzerEngine.h"
#include "Zephlet/Voice/VoiceAudioConverter.h"

namespace {

using Platform::AudioBuffer;
using Platform::SampleType;
using Platform::Linux::PocketSphinxRecognition;

QString clipPath(const char* name) { return QStringLiteral(ZL_VOICE_FIXTURES "/") + QString::fromUtf8(name); }

// What a PulseAudio source usually hands over: 1024 frames of 48 kHz
// stereo float (a 440 Hz tone).
AudioBuffer captured() {
    AudioBuffer b;
    b.format = {48000, 2, SampleType::float32};
    b.floats.resize(2 * 1024);
    for (int f = 0; f < 1024; ++f) {
        const float v = 0.5f * float(std::sin(2 * std::numbers::pi * 440 * f / 48000.0));
        b.floats[std::size_t(2 * f)] = v;
        b.floats[std::size_t(2 * f + 1)] = v;
    }
    return b;
}

// As the engine's worker converts: buffer after buffer into one output.
void BM_VoiceConvert(benchmark::State& state) {
    VoiceAudioConverter converter({16000, 1, SampleType::int16});
    const AudioBuffer buffer = captured();
    AudioBuffer out;
    converter.convert(buffer, out); // the working storage is sized once
    const long before = allocationCount();
    for (auto _ : state) {
        benchmark::DoNotOptimize(converter.convert(buffer, out));
        benchmark::DoNotOptimize(out.ints.data());
    }
    state.counters["allocs"] = double(allocationCount() - before) / double(state.iterations());
}
BENCHMARK(BM_VoiceConvert)->Unit(benchmark::kMicrosecond);

// The same, each buffer converted into a new one (the form that returns
// its result): one allocation per call is the new buffer.
void BM_VoiceConvertNewBuffer(benchmark::State& state) {
    VoiceAudioConverter converter({16000, 1, SampleType::int16});
    const AudioBuffer buffer = captured();
    const long before = allocationCount();
    for (auto _ : state) benchmark::DoNotOptimize(converter.convert(buffer));
    state.counters["allocs"] = double(allocationCount() - before) / double(state.iterations());
}
BENCHMARK(BM_VoiceConvertNewBuffer)->Unit(benchmark::kMicrosecond);

// A recogniser whose model never loads: the engine is only constructed,
// so append() is the copy into the queue and nothing else.
class NoRecognition final : public Platform::SpeechRecognition {
public:
    Platform::SpeechModelStatus status(const QString&) override { return {}; }
    Task<void> install(const QString&) override { co_return; }
    std::shared_ptr<Platform::SpeechDecoder> borrow(const QString&) override { return nullptr; }
};

void BM_VoiceAppend(benchmark::State& state) {
    // Each iteration appends a batch to a fresh engine (its queue never
    // grows past the batch); the time reported is per append.
    constexpr int kBatch = 64;
    NoRecognition recognition;
    const AudioBuffer buffer = captured();
    long allocations = 0;
    for (auto _ : state) {
        AnalyzerEngine engine(recognition, QStringLiteral("en_US"), QStringLiteral("en"));
        const long before = allocationCount();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) engine.append(buffer);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        allocations += allocationCount() - before;
        state.SetIterationTime(spent.count() / kBatch);
    }
    state.counters["allocs"] = double(allocations) / double(state.iterations() * kBatch);
}
BENCHMARK(BM_VoiceAppend)->UseManualTime()->Unit(benchmark::kMicrosecond);

// A decoder that hears nothing, so that the engine's worker runs and hands
// its finished buffers back as a dictation's does.
class SilentDecoder final : public Platform::SpeechDecoder {
public:
    bool startUtterance() override { return true; }
    bool process(const std::int16_t*, std::size_t) override { return true; }
    QString hypothesis() override { return {}; }
    bool inSpeech() override { return false; }
    bool endUtterance() override { return true; }
};

class SilentRecognition final : public Platform::SpeechRecognition {
public:
    Platform::SpeechModelStatus status(const QString&) override { return {}; }
    Task<void> install(const QString&) override { co_return; }
    std::shared_ptr<Platform::SpeechDecoder> borrow(const QString&) override {
        return std::make_shared<SilentDecoder>();
    }
};

// append() in a running dictation: the microphone hands over a buffer
// about every 21 ms and the worker takes it in between. Each iteration
// appends a few buffers, then waits (untimed) for the worker; the time is
// per append, and every allocation of the process (the worker's included)
// is counted once the dictation runs.
void BM_VoiceAppendRunning(benchmark::State& state) {
    constexpr int kBatch = 4;
    installSimServicesOnce();
    auto& time = static_cast<Platform::Sim::SimServices&>(Platform::Services::shared()).time();
    SilentRecognition recognition;
    const AudioBuffer buffer = captured();
    AnalyzerEngine engine(recognition, QStringLiteral("en_US"), QStringLiteral("en"));
    Task<void> started = engine.start({});
    const auto settle = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(4));
        time.runPending();
    };
    for (int i = 0; i < 100 && !started.isReady(); ++i) settle();
    for (int i = 0; i < 8; ++i) { // the first buffers go round once
        for (int j = 0; j < kBatch; ++j) engine.append(buffer);
        settle();
    }
    long allocations = 0;
    for (auto _ : state) {
        const long before = allocationCount();
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i) engine.append(buffer);
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(spent.count() / kBatch);
        settle();
        allocations += allocationCount() - before;
    }
    state.counters["allocs"] = double(allocations) / double(state.iterations() * kBatch);
    engine.cancel();
    settle();
}
BENCHMARK(BM_VoiceAppendRunning)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(300);

std::optional<PocketSphinxRecognition::ModelFiles> englishModel() {
    PocketSphinxRecognition recognition{{}, QStringLiteral("/nonexistent")};
    return recognition.model(QStringLiteral("en_US"));
}

// Loading the US-English model: what the first dictation of a run waits for.
void BM_VoiceModelLoad(benchmark::State& state) {
    const auto files = englishModel();
    if (!files) {
        state.SkipWithError("the pocketsphinx-en-us model is not installed");
        return;
    }
    for (auto _ : state) {
        auto decoder = PocketSphinxRecognition::load(*files);
        if (!decoder) state.SkipWithError("pocketsphinx refused the model");
        benchmark::DoNotOptimize(decoder.get());
    }
}
BENCHMARK(BM_VoiceModelLoad)->Unit(benchmark::kMillisecond)->Iterations(2);

// With the model loaded: borrowing the decoder and opening an utterance,
// the engine's part of the way from the key press to "voice_listening".
void BM_VoiceWarmStart(benchmark::State& state) {
    installSimServicesOnce();
    static PocketSphinxRecognition recognition{{}, QStringLiteral("/nonexistent")};
    if (recognition.status(QStringLiteral("en_US")).kind != Platform::SpeechModelStatus::Kind::installed) {
        state.SkipWithError("the pocketsphinx-en-us model is not installed");
        return;
    }
    recognition.borrow(QStringLiteral("en_US")); // loads it once
    for (auto _ : state) {
        const auto decoder = recognition.borrow(QStringLiteral("en_US"));
        if (!decoder || !decoder->startUtterance()) state.SkipWithError("no decoder");
        decoder->endUtterance();
    }
}
BENCHMARK(BM_VoiceWarmStart)->Unit(benchmark::kMillisecond);

// One clip decoded as the engine does it: 16 kHz buffers of the
// microphone's size, the volatile text read every 100 ms of audio, the
// utterance closed when the decoder leaves speech.
void decodeClip(benchmark::State& state, const char* file, const char* expected) {
    const auto files = englishModel();
    if (!files) {
        state.SkipWithError("the pocketsphinx-en-us model is not installed");
        return;
    }
    const WavFile::Read read = WavFile::load(clipPath(file));
    if (!std::holds_alternative<AudioBuffer>(read)) {
        state.SkipWithError("the clip cannot be read");
        return;
    }
    const AudioBuffer& clip = std::get<AudioBuffer>(read);
    VoiceAudioConverter converter({16000, 1, SampleType::int16});
    const std::optional<AudioBuffer> pcm = converter.convert(clip);
    if (!pcm) {
        state.SkipWithError("the clip cannot be converted");
        return;
    }
    const double seconds = double(pcm->ints.size()) / 16000.0;
    const auto decoder = PocketSphinxRecognition::load(*files);
    if (!decoder) {
        state.SkipWithError("pocketsphinx refused the model");
        return;
    }
    QString text;
    double spent = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        decoder->startUtterance();
        QStringList heard;
        bool inSpeech = false;
        std::size_t sinceRead = 0;
        for (std::size_t at = 0; at < pcm->ints.size(); at += 1024) {
            const std::size_t n = std::min<std::size_t>(1024, pcm->ints.size() - at);
            decoder->process(pcm->ints.data() + at, n);
            sinceRead += n;
            const bool speech = decoder->inSpeech();
            if (inSpeech && !speech) {
                decoder->endUtterance();
                heard.append(decoder->hypothesis());
                decoder->startUtterance();
                sinceRead = 0;
            } else if (sinceRead >= 1600) {
                sinceRead = 0;
                benchmark::DoNotOptimize(decoder->hypothesis());
            }
            inSpeech = speech;
        }
        decoder->endUtterance();
        heard.append(decoder->hypothesis());
        heard.removeAll(QString());
        text = heard.join(u' ');
        spent += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    if (text != QString::fromUtf8(expected)) state.SkipWithError(qPrintable("decoded: " + text));
    state.counters["rtf"] = spent / (seconds * double(state.iterations()));
    state.counters["clip_s"] = seconds;
}

void BM_VoiceDecodeGoForward(benchmark::State& state) {
    decodeClip(state, "goforward.wav", "go forward ten meters");
}
BENCHMARK(BM_VoiceDecodeGoForward)->Unit(benchmark::kMillisecond);

void BM_VoiceDecodeSomething(benchmark::State& state) {
    decodeClip(state, "something.wav", "go somewhere and do something");
}
BENCHMARK(BM_VoiceDecodeSomething)->Unit(benchmark::kMillisecond);

} // namespace
