#pragma once

#include <memory>
#include <mutex>

#include "Platform/AudioInput.h"

namespace Platform::Linux {

class PulseConnection;

// The microphone through the sound server's pulse protocol (PulseAudio, or
// PipeWire's pulse server), with libpulse's threaded main loop: the
// default source's own sample spec, recorded as float in fragments of
// 1024 frames; buffers are handed over on the loop's thread. The format
// and access questions share one connection the service keeps (made again
// when the server let it go); a recording has its own. Nothing here starts
// a server. Every wait on the server ends by a deadline (a server may accept
// the connection and never answer; libpulse itself would wait 30 s).
class PulseAudioInput final : public AudioInput {
public:
    static constexpr int kDeadlineMs = 3000;
    explicit PulseAudioInput(int deadlineMs = kDeadlineMs);
    ~PulseAudioInput() override;

    std::optional<AudioFormat> defaultFormat() override;
    AudioAccess access() override;
    std::unique_ptr<AudioCapture> start(OnBuffer onBuffer, std::function<void()> onEnd) override;

private:
    struct Kept {
        ~Kept();
        int ready(int deadlineMs);
        std::mutex mutex;
        std::unique_ptr<PulseConnection> connection;
    };
    int m_deadlineMs;
    Kept m_kept;
};

} // namespace Platform::Linux
