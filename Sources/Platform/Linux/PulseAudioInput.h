#pragma once

#include "Platform/AudioInput.h"

namespace Platform::Linux {

// The microphone through the sound server's pulse protocol (PulseAudio, or
// PipeWire's pulse server), with libpulse's threaded main loop: the
// default source's own sample spec, recorded as float in fragments of
// 1024 frames; buffers are handed over on the loop's thread. Every call
// makes its own connection and never starts a server.
class PulseAudioInput final : public AudioInput {
public:
    std::optional<AudioFormat> defaultFormat() override;
    AudioAccess access() override;
    std::unique_ptr<AudioCapture> start(OnBuffer onBuffer, std::function<void()> onEnd) override;
};

} // namespace Platform::Linux
