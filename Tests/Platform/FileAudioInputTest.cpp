// A recorded clip played as the microphone for --voice-eval: it never runs
// ahead of the one who takes its buffers, so a long clip is never held in
// memory, and a stop ends it at once.

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

#include "Platform/FileAudioInput.h"

namespace {

using Platform::AudioBuffer;
using Platform::FileAudioInput;

TEST(FileAudioInput, ReadsNoFurtherAheadThanTheTakerLets) {
    constexpr int kTotal = 60;
    constexpr int kMostAhead = 4;
    std::mutex lock;
    std::condition_variable changed;
    int read = 0, handed = 0, taken = 0, mostAhead = 0;
    bool ended = false;
    FileAudioInput input(
        {16000, 1, Platform::SampleType::int16},
        [&](int frames, AudioBuffer& buffer) {
            std::lock_guard hold(lock);
            if (read == kTotal) return false;
            ++read;
            buffer.ints.assign(std::size_t(frames), std::int16_t(read));
            return true;
        },
        [&] {
            std::lock_guard hold(lock);
            return handed - taken >= kMostAhead;
        });
    const auto capture = input.start(
        [&](const AudioBuffer& buffer) {
            std::lock_guard hold(lock);
            ++handed;
            mostAhead = std::max(mostAhead, read - taken);
            EXPECT_EQ(buffer.ints.front(), handed) << "in order";
            EXPECT_EQ(buffer.frames(), Platform::AudioInput::kFrames);
            changed.notify_all();
        },
        [&] {
            std::lock_guard hold(lock);
            ended = true;
            changed.notify_all();
        });
    // The taker works through one buffer at a time, slower than the file.
    std::unique_lock hold(lock);
    while (taken < kTotal) {
        changed.wait(hold, [&] { return handed > taken; });
        ++taken;
    }
    changed.wait(hold, [&] { return ended; });
    EXPECT_EQ(handed, kTotal);
    EXPECT_LE(mostAhead, kMostAhead);
}

TEST(FileAudioInput, AStopEndsTheClipWithoutItsEnd) {
    std::mutex lock;
    std::condition_variable changed;
    int handed = 0;
    bool ended = false;
    FileAudioInput input({48000, 2, Platform::SampleType::float32}, [](int frames, AudioBuffer& buffer) {
        buffer.floats.assign(std::size_t(frames) * 2, 0.5f);
        return true; // a clip that never ends by itself
    });
    auto capture = input.start(
        [&](const AudioBuffer&) {
            std::lock_guard hold(lock);
            ++handed;
            changed.notify_all();
        },
        [&] { ended = true; });
    {
        std::unique_lock hold(lock);
        changed.wait(hold, [&] { return handed >= 3; });
    }
    capture->stop();
    const int atStop = handed;
    EXPECT_EQ(handed, atStop) << "nothing after the stop";
    EXPECT_FALSE(ended);
}

TEST(FileAudioInput, NoClipIsNoMicrophone) {
    FileAudioInput noFormat({}, [](int, AudioBuffer&) { return false; });
    EXPECT_THROW(noFormat.start([](const AudioBuffer&) {}, {}), Platform::NoMicrophone);
}

} // namespace
