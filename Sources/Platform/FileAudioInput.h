#pragma once

#include <functional>
#include <thread>

#include "Platform/AudioInput.h"

namespace Platform {

// A recorded clip as the microphone: its buffers of 1024 frames are handed
// over on a thread of its own as fast as they are taken, then the
// recording ends by itself.
//
// The clip comes from `next`, a piece at a time, so a long recording is
// never held whole; it ends when `next` gives false. While `busy` says the
// taker still has enough to do, no further buffer is read or handed over:
// the clip waits for the taker instead of piling up in front of it.
class FileAudioInput final : public AudioInput {
public:
    // Fills the buffer with up to `frames` frames; false once the clip is over.
    using Next = std::function<bool(int frames, AudioBuffer& buffer)>;

    FileAudioInput(AudioFormat format, Next next, std::function<bool()> busy = {})
        : m_format(format), m_next(std::move(next)), m_busy(std::move(busy)) {}
    ~FileAudioInput() override;

    std::optional<AudioFormat> defaultFormat() override { return m_format; }
    AudioAccess access() override { return AudioAccess::granted; }
    std::unique_ptr<AudioCapture> start(OnBuffer onBuffer, std::function<void()> onEnd) override;

private:
    AudioFormat m_format;
    Next m_next;
    std::function<bool()> m_busy;
};

} // namespace Platform
