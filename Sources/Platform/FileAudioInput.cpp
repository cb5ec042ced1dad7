#include "Platform/FileAudioInput.h"

#include <atomic>
#include <chrono>

namespace Platform {

namespace {

// How long the reading thread rests while the taker is busy: a small part
// of one buffer's audio at any rate it plays.
constexpr std::chrono::milliseconds kBusyRest{2};

class FileCapture final : public AudioCapture {
public:
    FileCapture(const AudioFormat& format, const FileAudioInput::Next& next, const std::function<bool()>& busy,
                AudioInput::OnBuffer onBuffer, std::function<void()> onEnd) {
        m_thread = std::thread([this, format, &next, &busy, onBuffer = std::move(onBuffer), onEnd = std::move(onEnd)] {
            AudioBuffer buffer;
            buffer.format = format;
            while (!m_stopped) {
                while (busy && busy() && !m_stopped)
                    std::this_thread::sleep_for(kBusyRest);
                if (m_stopped || !next(AudioInput::kFrames, buffer) || buffer.frames() == 0) break;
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
    if (!m_format.usable() || !m_next) throw NoMicrophone();
    return std::make_unique<FileCapture>(m_format, m_next, m_busy, std::move(onBuffer), std::move(onEnd));
}

} // namespace Platform
