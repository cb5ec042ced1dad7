/*
 * Plays a microphone whose state sits behind one mutex, so one thread can feed it while another
 * starts or stops it. start() keeps the two callbacks and returns a handle; feed() passes buffers
 * on until the handle stops or endCapture() runs. The handle points back at this object, so it
 * must be stopped or destroyed first.
 */
#include "Platform/Sim/SimAudioInput.h"

namespace Platform::Sim {

namespace {

class SimCapture final : public AudioCapture {
public:
    SimCapture(std::function<void()> stop) : m_stop(std::move(stop)) {}
    ~SimCapture() override { stop(); }
    void stop() override {
        // Emptying m_stop before the call makes a second stop, or the destructor after a stop, do
        // nothing.
        if (auto s = std::exchange(m_stop, nullptr)) s();
    }

private:
    std::function<void()> m_stop;
};

} // namespace

std::optional<AudioFormat> SimAudioInput::defaultFormat() {
    std::lock_guard lock(m_mutex);
    return m_format;
}

AudioAccess SimAudioInput::access() {
    std::lock_guard lock(m_mutex);
    return m_access;
}

std::unique_ptr<AudioCapture> SimAudioInput::start(OnBuffer onBuffer, std::function<void()> onEnd) {
    std::lock_guard lock(m_mutex);
    if (!m_format || !m_format->usable()) throw NoMicrophone();
    if (m_failsStart) throw AudioInputError("the recording did not start");
    ++m_starts;
    const std::uint64_t id = ++m_capture;
    m_onBuffer = std::move(onBuffer);
    m_onEnd = std::move(onEnd);
    return std::make_unique<SimCapture>([this, id] {
        std::lock_guard inner(m_mutex);
        ++m_stops;
        // Only the latest capture may clear the callbacks: after starts 1 and 2, stopping 1 is
        // counted but leaves 2 running.
        if (m_capture != id) return;
        m_onBuffer = nullptr;
        m_onEnd = nullptr;
    });
}

void SimAudioInput::setFormat(std::optional<AudioFormat> format) {
    std::lock_guard lock(m_mutex);
    m_format = format;
}

void SimAudioInput::setAccess(AudioAccess access) {
    std::lock_guard lock(m_mutex);
    m_access = access;
}

void SimAudioInput::setFailsStart(bool fails) {
    std::lock_guard lock(m_mutex);
    m_failsStart = fails;
}

bool SimAudioInput::feed(const AudioBuffer& buffer) {
    // Delivered under the service's lock, so a stop never returns while a
    // buffer is still on its way.
    std::lock_guard lock(m_mutex);
    if (!m_onBuffer) return false;
    // The mutex is not recursive, so the callback must not stop the capture or call this object.
    m_onBuffer(buffer);
    return true;
}

AudioBuffer SimAudioInput::buffer(int frames, float value) const {
    std::lock_guard lock(m_mutex);
    AudioBuffer b;
    b.format = m_format.value_or(AudioFormat{});
    const std::size_t n = std::size_t(frames) * std::size_t(std::max(0, b.format.channels));
    if (b.format.sampleType == SampleType::float32)
        b.floats.assign(n, value);
    else
        b.ints.assign(n, std::int16_t(value * 32767.0f));
    return b;
}

void SimAudioInput::endCapture() {
    std::function<void()> onEnd;
    {
        std::lock_guard lock(m_mutex);
        onEnd = std::exchange(m_onEnd, nullptr);
        m_onBuffer = nullptr;
    }
    // Called with the lock released, so the callback may stop the capture or start another.
    if (onEnd) onEnd();
}

bool SimAudioInput::capturing() const {
    std::lock_guard lock(m_mutex);
    return bool(m_onBuffer);
}

int SimAudioInput::starts() const {
    std::lock_guard lock(m_mutex);
    return m_starts;
}

int SimAudioInput::stops() const {
    std::lock_guard lock(m_mutex);
    return m_stops;
}

} // namespace Platform::Sim
