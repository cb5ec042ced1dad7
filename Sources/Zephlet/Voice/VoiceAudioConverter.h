#pragma once

#include <optional>
#include <vector>

#include "Platform/AudioInput.h"

struct SRC_STATE_tag;

// Converts captured buffers to the format a recogniser wants: channels
// mixed down, the rate changed with libsamplerate's streaming call (the
// input never ends, so the filter keeps its state from one buffer to the
// next) and samples stored as the target stores them. A change of input
// format starts a new conversion.
class VoiceAudioConverter {
public:
    explicit VoiceAudioConverter(Platform::AudioFormat target);
    ~VoiceAudioConverter();
    VoiceAudioConverter(const VoiceAudioConverter&) = delete;
    VoiceAudioConverter& operator=(const VoiceAudioConverter&) = delete;

    const Platform::AudioFormat& target() const { return m_target; }
    // The buffer in the target format, or none when it cannot be converted
    // (the caller drops it).
    std::optional<Platform::AudioBuffer> convert(const Platform::AudioBuffer& buffer);
    // The same into `out`, whose storage is reused: a caller converting
    // buffer after buffer into one output allocates nothing once the sizes
    // have been seen. False (and `out` unspecified) when it cannot be
    // converted.
    bool convert(const Platform::AudioBuffer& buffer, Platform::AudioBuffer& out);
    // Output frames made room for: ceil(frames · to / from) + 1.
    static int capacity(int frames, double fromRate, double toRate);
    // How many conversions were set up so far.
    int made() const { return m_made; }

private:
    bool prepare(const Platform::AudioFormat& from);

    Platform::AudioFormat m_target;
    std::optional<Platform::AudioFormat> m_from;
    SRC_STATE_tag* m_state = nullptr;
    int m_made = 0;
    // Working storage kept from one buffer to the next.
    std::vector<float> m_mixed;
    std::vector<float> m_resampled;
};
