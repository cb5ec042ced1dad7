// The capture of one dictation and the conversion to the recogniser's
// format.

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <string>
#include <thread>

#include "Support/SimTest.h"
#include "Zephlet/Voice/VoiceAudio.h"
#include "Zephlet/Voice/VoiceAudioConverter.h"

namespace {

using Platform::AudioBuffer;
using Platform::AudioFormat;
using Platform::SampleType;

class VoiceAudioTest : public SimTest {};

TEST_F(VoiceAudioTest, StopBeforeTheStartRunsStartsNothing) {
    auto audio = std::make_shared<VoiceAudio>(sim().audioInput());
    audio->stop();
    EXPECT_NO_THROW(audio->startNow());
    EXPECT_EQ(sim().audioInput().starts(), 0);
    VoiceAudio::microphoneQueue().drain(5);
}

TEST_F(VoiceAudioTest, NoUsableFormatIsNoMicrophone) {
    for (const std::optional<AudioFormat> format :
         {std::optional<AudioFormat>{}, std::optional<AudioFormat>{AudioFormat{0, 1}},
          std::optional<AudioFormat>{AudioFormat{48000, 0}}}) {
        sim().audioInput().setFormat(format);
        auto audio = std::make_shared<VoiceAudio>(sim().audioInput());
        EXPECT_THROW(audio->startNow(), Platform::NoMicrophone);
    }
}

// A microphone whose format query waits until the test lets it go.
class GatedInput final : public Platform::AudioInput {
public:
    explicit GatedInput(Platform::AudioInput& inner) : m_inner(inner) {}
    std::optional<AudioFormat> defaultFormat() override {
        entered.set_value();
        gate.get_future().wait();
        return m_inner.defaultFormat();
    }
    Platform::AudioAccess access() override { return m_inner.access(); }
    std::unique_ptr<Platform::AudioCapture> start(OnBuffer onBuffer, std::function<void()> onEnd) override {
        return m_inner.start(std::move(onBuffer), std::move(onEnd));
    }
    std::promise<void> entered;
    std::promise<void> gate;

private:
    Platform::AudioInput& m_inner;
};

TEST_F(VoiceAudioTest, StopDuringTheStartStopsRightAfterIt) {
    GatedInput input(sim().audioInput());
    auto audio = std::make_shared<VoiceAudio>(input);
    VoiceAudio::microphoneQueue().async([audio] {
        try {
            audio->startNow();
        } catch (...) {
        }
    });
    input.entered.get_future().wait();
    audio->stop();
    input.gate.set_value();
    ASSERT_TRUE(VoiceAudio::microphoneQueue().drain(5));
    EXPECT_EQ(sim().audioInput().starts(), 1);
    EXPECT_EQ(sim().audioInput().stops(), 1);
    EXPECT_FALSE(sim().audioInput().capturing());
    EXPECT_FALSE(sim().audioInput().feed(sim().audioInput().buffer(1024, 0)));
}

TEST_F(VoiceAudioTest, EveryBufferReachesTheEngineOnceAndInOrderAcrossTheAttach) {
    auto audio = std::make_shared<VoiceAudio>(sim().audioInput());
    audio->startNow();
    constexpr int kBuffers = 10000;
    std::atomic<int> fed{0};
    std::thread producer([&] {
        for (int i = 0; i < kBuffers; ++i) {
            sim().audioInput().feed(sim().audioInput().buffer(4, float(i)));
            fed = i + 1;
        }
    });
    while (fed < kBuffers / 3)
        std::this_thread::yield();
    std::vector<int> seen; // touched only under the capture's lock
    audio->attach([&](const AudioBuffer& b) { seen.push_back(int(b.floats.front())); });
    producer.join();
    audio->stop();
    VoiceAudio::microphoneQueue().drain(5);
    ASSERT_EQ(int(seen.size()), kBuffers);
    for (int i = 0; i < kBuffers; ++i)
        ASSERT_EQ(seen[std::size_t(i)], i);
}

TEST(VoiceAudioConverter, CapacityRoundsUpAndAddsOne) {
    EXPECT_EQ(VoiceAudioConverter::capacity(1024, 48000, 16000), 343);
    EXPECT_EQ(VoiceAudioConverter::capacity(1024, 16000, 16000), 1025);
    EXPECT_EQ(VoiceAudioConverter::capacity(1024, 44100, 16000), 373);
}

const AudioFormat kTarget{16000, 1, SampleType::int16};

TEST(VoiceAudioConverter, TargetFormatPassesUnchanged) {
    VoiceAudioConverter converter(kTarget);
    AudioBuffer b;
    b.format = kTarget;
    b.ints = {1, -2, 3};
    const auto out = converter.convert(b);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->ints, b.ints);
    EXPECT_EQ(converter.made(), 0);
}

TEST(VoiceAudioConverter, FormatChangeMakesANewConversion) {
    VoiceAudioConverter converter(kTarget);
    AudioBuffer a;
    a.format = {48000, 2, SampleType::float32};
    a.floats.assign(2048, 0.25f);
    ASSERT_TRUE(converter.convert(a));
    ASSERT_TRUE(converter.convert(a));
    EXPECT_EQ(converter.made(), 1);
    AudioBuffer b;
    b.format = {44100, 1, SampleType::float32};
    b.floats.assign(1024, 0.25f);
    ASSERT_TRUE(converter.convert(b));
    EXPECT_EQ(converter.made(), 2);
    // No channels: nothing to convert.
    AudioBuffer none;
    none.format = {44100, 0, SampleType::float32};
    EXPECT_FALSE(converter.convert(none));
}

TEST(VoiceAudioConverter, StereoToneKeepsItsFrequencyAndLevel) {
    VoiceAudioConverter converter(kTarget);
    constexpr double kRate = 44100;
    constexpr double kTone = 440;
    constexpr double kAmplitude = 0.5;
    std::vector<std::int16_t> out;
    long frame = 0;
    for (int n = 0; n < 88; ++n) { // about 2 s in 1024-frame buffers
        AudioBuffer b;
        b.format = {kRate, 2, SampleType::float32};
        for (int f = 0; f < 1024; ++f, ++frame) {
            const float v = float(kAmplitude * std::sin(2 * M_PI * kTone * double(frame) / kRate));
            b.floats.push_back(v);
            b.floats.push_back(v);
        }
        const auto converted = converter.convert(b);
        if (converted) out.insert(out.end(), converted->ints.begin(), converted->ints.end());
    }
    // Skip the filter's settling time at the start.
    const std::vector<std::int16_t> steady(out.begin() + 1600, out.end());
    ASSERT_GT(steady.size(), 16000u);
    int crossings = 0;
    double sumSquares = 0;
    for (std::size_t i = 1; i < steady.size(); ++i) {
        if ((steady[i - 1] < 0) != (steady[i] < 0)) ++crossings;
        sumSquares += double(steady[i]) * double(steady[i]);
    }
    const double seconds = double(steady.size()) / 16000;
    EXPECT_NEAR(crossings / 2.0 / seconds, kTone, kTone * 0.01);
    const double rms = std::sqrt(sumSquares / double(steady.size())) / 32767;
    EXPECT_NEAR(rms, kAmplitude / std::sqrt(2.0), 0.02);
    // The stream keeps its length: 2 s in, about 2 s out.
    EXPECT_NEAR(double(out.size()), double(frame) * 16000 / kRate, 200);
}

// Sound above the recogniser's half rate is filtered away, never folded
// into the band it listens to (a 10 kHz hiss would come back at 6 kHz).
TEST(VoiceAudioConverter, SoundAboveTheTargetsHalfRateIsFilteredNotFolded) {
    struct Row {
        double rate, tone;
    };
    for (const Row& row : {Row{48000, 10000}, Row{48000, 12000}, Row{44100, 10000}, Row{44100, 14000}}) {
        SCOPED_TRACE(std::to_string(row.rate) + " Hz, tone " + std::to_string(row.tone));
        VoiceAudioConverter converter(kTarget);
        std::vector<std::int16_t> out;
        long frame = 0;
        for (int n = 0; n < 40; ++n) {
            AudioBuffer b;
            b.format = {row.rate, 2, SampleType::float32};
            for (int f = 0; f < 1024; ++f, ++frame) {
                const float v = float(0.5 * std::sin(2 * M_PI * row.tone * double(frame) / row.rate));
                b.floats.push_back(v);
                b.floats.push_back(v);
            }
            const auto converted = converter.convert(b);
            if (converted) out.insert(out.end(), converted->ints.begin(), converted->ints.end());
        }
        ASSERT_GT(out.size(), 8000u);
        double sumSquares = 0;
        for (std::size_t i = 1600; i < out.size(); ++i) sumSquares += double(out[i]) * double(out[i]);
        const double rms = std::sqrt(sumSquares / double(out.size() - 1600)) / 32767;
        // At least 40 dB below the tone's own level.
        EXPECT_LT(rms, 0.5 / std::sqrt(2.0) / 100);
    }
}

// Float samples a WAV or a device may hold that are no sound: each one,
// in the middle of a tone, must change the converted stream as the sample
// it stands for would (silence, or full scale held to [-1, 1]), and never
// the rest of the stream.
TEST(VoiceAudioConverter, SamplesThatAreNoSoundAreTakenAsSilenceOrFullScale) {
    struct Row {
        const char* what;
        float bad;
        float standsFor;
    };
    const float inf = std::numeric_limits<float>::infinity();
    const Row rows[] = {
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 0},
        {"-NaN", -std::numeric_limits<float>::quiet_NaN(), 0},
        {"+Inf", inf, 0},
        {"-Inf", -inf, 0},
        {"1e30", 1e30f, 1},
        {"-1e30", -1e30f, -1},
        {"largest float", std::numeric_limits<float>::max(), 1},
        {"1.5", 1.5f, 1},
        {"subnormal", std::numeric_limits<float>::denorm_min(), 0},
        {"-subnormal", -std::numeric_limits<float>::denorm_min() * 1000, 0},
    };
    const AudioFormat floatTarget{16000, 1, SampleType::float32};
    // The input's own format: passed on without resampling.
    const AudioFormat asItCame{48000, 2, SampleType::float32};
    for (const Row& row : rows) {
        for (const AudioFormat& target : {kTarget, floatTarget, asItCame}) {
            SCOPED_TRACE(std::string(row.what) + (target == kTarget      ? " to int16"
                                                  : target == floatTarget ? " to float"
                                                                          : " as it came"));
            // The same tone twice, at 48 kHz in stereo: once with the bad
            // sample in the left channel of frame 300 of the second buffer,
            // once with what it stands for.
            auto run = [&](float sample) {
                VoiceAudioConverter converter(target);
                std::vector<float> out;
                long frame = 0;
                for (int n = 0; n < 6; ++n) {
                    AudioBuffer b;
                    b.format = {48000, 2, SampleType::float32};
                    for (int f = 0; f < 1024; ++f, ++frame) {
                        const float v = float(0.5 * std::sin(2 * M_PI * 440 * double(frame) / 48000));
                        b.floats.push_back(n == 1 && f == 300 ? sample : v);
                        b.floats.push_back(v);
                    }
                    const auto converted = converter.convert(b);
                    if (!converted) continue;
                    if (target == kTarget)
                        for (std::int16_t i : converted->ints) out.push_back(float(i) / 32767.0f);
                    else
                        out.insert(out.end(), converted->floats.begin(), converted->floats.end());
                }
                return out;
            };
            const std::vector<float> got = run(row.bad);
            const std::vector<float> expected = run(row.standsFor);
            ASSERT_EQ(got.size(), expected.size());
            ASSERT_GT(got.size(), 1500u);
            for (std::size_t i = 0; i < got.size(); ++i) {
                ASSERT_TRUE(std::isfinite(got[i])) << "sample " << i;
                ASSERT_NEAR(got[i], expected[i], 1e-4) << "sample " << i;
            }
        }
    }
}

} // namespace
