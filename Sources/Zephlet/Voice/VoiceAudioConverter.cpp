#include "Zephlet/Voice/VoiceAudioConverter.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>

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
        int error = 0;
        m_state = src_new(SRC_SINC_FASTEST, m_target.channels, &error);
        if (!m_state) return false;
    }
    m_from = from;
    ++m_made;
    return true;
}

std::optional<AudioBuffer> VoiceAudioConverter::convert(const AudioBuffer& buffer) {
    if (buffer.format == m_target) return buffer;
    if (!prepare(buffer.format)) return std::nullopt;
    const int frames = buffer.frames();
    if (frames <= 0) return std::nullopt;
    const int inChannels = buffer.format.channels;
    const int outChannels = m_target.channels;
    // Float, in the target's channels.
    std::vector<float> mixed(std::size_t(frames) * std::size_t(outChannels), 0.0f);
    const auto sample = [&](std::size_t i) {
        return buffer.format.sampleType == SampleType::float32 ? buffer.floats[i] : float(buffer.ints[i]) / 32768.0f;
    };
    for (int f = 0; f < frames; ++f) {
        if (outChannels == 1) {
            float sum = 0;
            for (int c = 0; c < inChannels; ++c)
                sum += sample(std::size_t(f) * std::size_t(inChannels) + std::size_t(c));
            mixed[std::size_t(f)] = sum / float(inChannels);
        } else {
            for (int c = 0; c < outChannels; ++c)
                mixed[std::size_t(f) * std::size_t(outChannels) + std::size_t(c)] =
                    sample(std::size_t(f) * std::size_t(inChannels) + std::size_t(c));
        }
    }
    std::vector<float> resampled;
    if (m_state) {
        const int room = capacity(frames, buffer.format.rate, m_target.rate);
        resampled.assign(std::size_t(room) * std::size_t(outChannels), 0.0f);
        SRC_DATA data{};
        data.data_in = mixed.data();
        data.input_frames = frames;
        data.data_out = resampled.data();
        data.output_frames = room;
        data.src_ratio = m_target.rate / buffer.format.rate;
        data.end_of_input = 0;
        if (src_process(m_state, &data) != 0) return std::nullopt;
        resampled.resize(std::size_t(data.output_frames_gen) * std::size_t(outChannels));
    } else {
        resampled = std::move(mixed);
    }
    if (resampled.empty()) return std::nullopt;
    AudioBuffer out;
    out.format = m_target;
    if (m_target.sampleType == SampleType::float32) {
        out.floats = std::move(resampled);
    } else {
        out.ints.resize(resampled.size());
        for (std::size_t i = 0; i < resampled.size(); ++i)
            out.ints[i] = std::int16_t(std::lround(std::clamp(resampled[i], -1.0f, 1.0f) * 32767.0f));
    }
    return out;
}
