#include "Zephlet/Voice/VoiceAudio.h"

#include "Foundation/QueueTask.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Log.h"

VoiceAudio::VoiceAudio(Platform::AudioInput& input) : m_input(input) {}

VoiceAudio::~VoiceAudio() {
    // The last owner may be a queued start or stop; the capture ends with it.
    if (m_capture) m_capture->stop();
}

SerialQueue& VoiceAudio::microphoneQueue() {
    static SerialQueue queue(QStringLiteral("com.zephlet.voice.microphone"));
    return queue;
}

Task<void> VoiceAudio::startMicrophone() {
    auto work = [self = shared_from_this()] { self->startNow(); };
    co_await runOn(microphoneQueue(), std::move(work));
}

void VoiceAudio::startNow() {
    {
        std::lock_guard lock(m_lock);
        if (m_stopped) return;
    }
    const double t0 = Platform::clock().monotonic();
    const std::optional<Platform::AudioFormat> format = m_input.defaultFormat();
    if (!format || !format->usable()) throw Platform::NoMicrophone();
    const QString made = Log::ms(t0);
    std::weak_ptr<VoiceAudio> weak = weak_from_this();
    m_capture = m_input.start(
        [weak](const Platform::AudioBuffer& buffer) {
            if (const auto self = weak.lock()) self->receive(buffer);
        },
        [weak] {
            const auto self = weak.lock();
            if (!self) return;
            std::function<void()> onEnd;
            {
                std::lock_guard lock(self->m_lock);
                onEnd = self->m_onEnd;
            }
            if (onEnd) onEnd();
        });
    Log::event(QStringLiteral("voice_mic_ms"),
               {{QStringLiteral("made"), made}, {QStringLiteral("prepared"), made}, {QStringLiteral("started"), Log::ms(t0)}});
}

void VoiceAudio::receive(const Platform::AudioBuffer& buffer) {
    std::lock_guard lock(m_lock);
    if (m_stopped) return;
    if (m_sink)
        m_sink(buffer);
    else
        m_pending.push_back(buffer);
}

void VoiceAudio::stop() {
    {
        std::lock_guard lock(m_lock);
        m_stopped = true;
        m_sink = nullptr;
        m_pending.clear();
        m_onEnd = nullptr;
    }
    microphoneQueue().async([self = shared_from_this()] {
        if (auto capture = std::move(self->m_capture)) capture->stop();
    });
}

void VoiceAudio::attach(Sink sink) {
    std::lock_guard lock(m_lock);
    if (m_stopped) return;
    for (const Platform::AudioBuffer& buffer : m_pending)
        sink(buffer);
    m_pending.clear();
    m_sink = std::move(sink);
}

void VoiceAudio::setOnEnd(std::function<void()> onEnd) {
    std::lock_guard lock(m_lock);
    m_onEnd = std::move(onEnd);
}

std::size_t VoiceAudio::pendingCount() {
    std::lock_guard lock(m_lock);
    return m_pending.size();
}
