#include "Platform/FileAudioInput.h"

#include <atomic>

namespace Platform {

namespace {

class FileCapture final : public AudioCapture {
public:
    FileCapture(const AudioBuffer& clip, AudioInput::OnBuffer onBuffer, std::function<void()> onEnd) {
        m_thread = std::thread([this, &clip, onBuffer = std::move(onBuffer), onEnd = std::move(onEnd)] {
            const int channels = clip.format.channels;
            const int frames = clip.frames();
            for (int at = 0; at < frames && !m_stopped; at += AudioInput::kFrames) {
                const int n = std::min(AudioInput::kFrames, frames - at);
                AudioBuffer buffer;
                buffer.format = clip.format;
                const std::size_t from = std::size_t(at) * std::size_t(channels);
                const std::size_t to = from + std::size_t(n) * std::size_t(channels);
                if (clip.format.sampleType == SampleType::float32)
                    buffer.floats.assign(clip.floats.begin() + std::ptrdiff_t(from),
                                         clip.floats.begin() + std::ptrdiff_t(to));
                else
                    buffer.ints.assign(clip.ints.begin() + std::ptrdiff_t(from), clip.ints.begin() + std::ptrdiff_t(to));
                onBuffer(buffer);
            }
            if (!m_stopped && onEnd) onEnd();
        });
    }
    ~FileCapture() override { stop(); }
    void stop() override {
        m_stopped = true;
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
    }

private:
    std::atomic<bool> m_stopped{false};
    std::thread m_thread;
};

} // namespace

FileAudioInput::~FileAudioInput() = default;

std::unique_ptr<AudioCapture> FileAudioInput::start(OnBuffer onBuffer, std::function<void()> onEnd) {
    if (!m_clip.format.usable()) throw NoMicrophone();
    return std::make_unique<FileCapture>(m_clip, std::move(onBuffer), std::move(onEnd));
}

} // namespace Platform
