#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "Foundation/Async.h"
#include "Foundation/SerialQueue.h"
#include "Platform/AudioInput.h"

// The microphone of one dictation. The recording starts and stops on the
// shared queue "com.zephlet.voice.microphone"; captured buffers wait until
// the session attaches its engine, then go straight to it on the capture
// thread. The lock makes every buffer reach the engine exactly once and in
// capture order. Once stopped it never starts again.
class VoiceAudio : public std::enable_shared_from_this<VoiceAudio> {
public:
    using Sink = std::function<void(const Platform::AudioBuffer&)>;

    explicit VoiceAudio(Platform::AudioInput& input);
    ~VoiceAudio();

    static SerialQueue& microphoneQueue();

    // Starts recording on the microphone queue. Throws NoMicrophone or the
    // input's error; returns at once, without starting, when stopped first.
    Task<void> startMicrophone();
    // Drops what waits and lets the recording go (on the queue).
    void stop();
    // Under the lock: the waiting buffers go to the sink in order, then the
    // sink takes every later one.
    void attach(Sink sink);
    // Runs (on the capture thread) when the recording ends by itself.
    void setOnEnd(std::function<void()> onEnd);

    // The start, run on the microphone queue (public for tests that run it
    // in place).
    void startNow();
    std::size_t pendingCount();

private:
    void receive(const Platform::AudioBuffer& buffer);

    Platform::AudioInput& m_input;
    // Only on the microphone queue.
    std::unique_ptr<Platform::AudioCapture> m_capture;
    std::mutex m_lock;
    std::vector<Platform::AudioBuffer> m_pending;
    Sink m_sink;
    bool m_stopped = false;
    std::function<void()> m_onEnd;
};
