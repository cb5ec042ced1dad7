#pragma once

#include <mutex>

#include "Platform/AudioInput.h"

namespace Platform::Sim {

// A microphone that tests drive: they set its format and access, make the
// start fail, and feed buffers (from a thread of their own, as the sound
// server would) while a capture runs.
class SimAudioInput final : public AudioInput {
public:
    std::optional<AudioFormat> defaultFormat() override;
    AudioAccess access() override;
    std::unique_ptr<AudioCapture> start(OnBuffer onBuffer, std::function<void()> onEnd) override;

    void setFormat(std::optional<AudioFormat> format);
    void setAccess(AudioAccess access);
    // The next starts throw AudioInputError (or start again).
    void setFailsStart(bool fails);
    // Hands the buffer to the running capture; false when none runs.
    bool feed(const AudioBuffer& buffer);
    // A buffer of `frames` frames in the current format whose every sample
    // is `value`.
    AudioBuffer buffer(int frames, float value) const;
    // The recording ends by itself (the server went away).
    void endCapture();
    bool capturing() const;
    int starts() const;
    int stops() const;

private:
    mutable std::mutex m_mutex;
    std::optional<AudioFormat> m_format = AudioFormat{48000, 1, SampleType::float32};
    AudioAccess m_access = AudioAccess::granted;
    bool m_failsStart = false;
    OnBuffer m_onBuffer;
    std::function<void()> m_onEnd;
    int m_starts = 0;
    int m_stops = 0;
    std::uint64_t m_capture = 0;
};

} // namespace Platform::Sim
