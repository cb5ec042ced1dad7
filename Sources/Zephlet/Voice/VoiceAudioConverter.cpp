#include "Zephlet/Voice/VoiceAudioConverter.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <type_traits>

using Platform::AudioBuffer;
using Platform::AudioFormat;
using Platform::SampleType;

VoiceAudioConverter::VoiceAudioConverter(AudioFormat target) : m_target(target) {}

VoiceAudioConverter::~VoiceAudioConverter() {
    if (m_state) src_delete(m_state);
}

int VoiceAudioConverter::capacity(int frames, double fromRate, double toRate) {
    return int(std::ceil(double(frames) * toRate / fromRate)) + 1;
}

bool VoiceAudioConverter::prepare(const AudioFormat& from) {
    if (m_from && *m_from == from && (m_state || from.rate == m_target.rate)) return true;
    if (m_state) m_state = src_delete(m_state);
    m_from.reset();
    if (!from.usable() || !m_target.usable()) return false;
    // Mixing down to one channel, or keeping the channels as they are.
    if (m_target.channels != 1 && m_target.channels != from.channels) return false;
    if (from.rate != m_target.rate) {
        // The cheapest of libsamplerate's converters that filters before it
        // drops the rate: its linear and sample-and-hold converters fold a
        // 10 kHz hiss at 48 kHz, undamped, into 6 kHz, inside the band the
        // recogniser listens to.
        int error = 0;
        m_state = src_new(SRC_SINC_FASTEST, m_target.channels, &error);
        if (!m_state) return false;
    }
    m_from = from;
    ++m_made;
    return true;
}

namespace {

// A float sample a file or a device gives, taken within [-1, 1]: one NaN or
// infinity would stay in the resampling filter's memory and make every
// later sample NaN (or reach the recogniser as it is), and one far out of
// range rings through the filter at full scale. Those, and the tiny
// subnormal values that slow the filter down, are silence.
float sound(float s) { return std::isnormal(s) ? std::clamp(s, -1.0f, 1.0f) : 0.0f; }

// Mixes (or copies) the input's channels into `mixed` as float.
template <typename Sample>
void mix(const Sample* in, int frames, int inChannels, int outChannels, float* mixed) {
    const auto value = [](Sample s) {
        if constexpr (std::is_same_v<Sample, float>)
            return sound(s);
        else
            return float(s) / 32768.0f;
    };
    const std::size_t inStep = std::size_t(inChannels);
    if (outChannels == 1) {
        const float channels = float(inChannels);
        for (int f = 0; f < frames; ++f) {
            const Sample* frame = in + std::size_t(f) * inStep;
            float sum = 0;
            for (int c = 0; c < inChannels; ++c) sum += value(frame[c]);
            mixed[f] = sum / channels;
        }
        return;
    }
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < outChannels; ++c)
            mixed[std::size_t(f) * std::size_t(outChannels) + std::size_t(c)] =
                value(in[std::size_t(f) * inStep + std::size_t(c)]);
}

// std::lround's answer (half away from zero) without its library call; the
// argument is within ±32767, where the sum is exact in double.
std::int16_t rounded(float v) {
    if (std::isnan(v)) return std::int16_t(std::lround(v)); // what it always gave
    const double d = double(v);
    return std::int16_t(d >= 0 ? std::int64_t(d + 0.5) : -std::int64_t(-d + 0.5));
}

} // namespace

std::optional<AudioBuffer> VoiceAudioConverter::convert(const AudioBuffer& buffer) {
    AudioBuffer out;
    if (!convert(buffer, out)) return std::nullopt;
    return out;
}

bool VoiceAudioConverter::convert(const AudioBuffer& buffer, AudioBuffer& out) {
    if (buffer.format == m_target) {
        out.format = buffer.format;
        out.floats.resize(buffer.floats.size());
        std::transform(buffer.floats.begin(), buffer.floats.end(), out.floats.begin(), sound);
        out.ints.assign(buffer.ints.begin(), buffer.ints.end());
        return true;
    }
    if (!prepare(buffer.format)) return false;
    const int frames = buffer.frames();
    if (frames <= 0) return false;
    const int inChannels = buffer.format.channels;
    const int outChannels = m_target.channels;
    // Float, in the target's channels.
    m_mixed.resize(std::size_t(frames) * std::size_t(outChannels));
    if (buffer.format.sampleType == SampleType::float32)
        mix(buffer.floats.data(), frames, inChannels, outChannels, m_mixed.data());
    else
        mix(buffer.ints.data(), frames, inChannels, outChannels, m_mixed.data());
    const std::vector<float>* result = &m_mixed;
    if (m_state) {
        const int room = capacity(frames, buffer.format.rate, m_target.rate);
        m_resampled.resize(std::size_t(room) * std::size_t(outChannels));
        SRC_DATA data{};
        data.data_in = m_mixed.data();
        data.input_frames = frames;
        data.data_out = m_resampled.data();
        data.output_frames = room;
        data.src_ratio = m_target.rate / buffer.format.rate;
        data.end_of_input = 0;
        if (src_process(m_state, &data) != 0) return false;
        m_resampled.resize(std::size_t(data.output_frames_gen) * std::size_t(outChannels));
        result = &m_resampled;
    }
    if (result->empty()) return false;
    out.format = m_target;
    if (m_target.sampleType == SampleType::float32) {
        out.floats.assign(result->begin(), result->end());
        out.ints.clear();
    } else {
        out.floats.clear();
        out.ints.resize(result->size());
        const float* from = result->data();
        std::int16_t* to = out.ints.data();
        for (std::size_t i = 0; i < result->size(); ++i) to[i] = rounded(std::clamp(from[i], -1.0f, 1.0f) * 32767.0f);
    }
    return true;
}
