#pragma once

#include <thread>

#include "Platform/AudioInput.h"

namespace Platform {

// A recorded clip as the microphone: its buffers of 1024 frames are handed
// over on a thread of its own as fast as they are taken, then the
// recording ends by itself.
class FileAudioInput final : public AudioInput {
public:
    explicit FileAudioInput(AudioBuffer clip) : m_clip(std::move(clip)) {}
    ~FileAudioInput() override;

    std::optional<AudioFormat> defaultFormat() override { return m_clip.format; }
    AudioAccess access() override { return AudioAccess::granted; }
    std::unique_ptr<AudioCapture> start(OnBuffer onBuffer, std::function<void()> onEnd) override;

private:
    AudioBuffer m_clip;
};

} // namespace Platform
