#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace Platform {

enum class SampleType { int16, float32 };

// The shape of captured audio: frames per second, interleaved channels
// and how one sample is stored.
struct AudioFormat {
    double rate = 0;
    int channels = 0;
    SampleType sampleType = SampleType::float32;

    bool operator==(const AudioFormat&) const = default;
    bool usable() const { return rate > 0 && channels > 0; }
};

// Interleaved samples; the vector that matches the format's sample type
// holds them, the other stays empty.
struct AudioBuffer {
    AudioFormat format;
    std::vector<float> floats;
    std::vector<std::int16_t> ints;

    int frames() const {
        if (format.channels <= 0) return 0;
        const std::size_t n = format.sampleType == SampleType::float32 ? floats.size() : ints.size();
        return int(n / std::size_t(format.channels));
    }
};

// The input has no usable format (no server, no source, rate 0, no
// channels).
struct NoMicrophone : std::runtime_error {
    NoMicrophone() : std::runtime_error("no microphone") {}
};

// The input has a format but recording did not start.
struct AudioInputError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

enum class AudioAccess { granted, denied };

// One running recording; stop() ends it and returns once no more buffers
// will be delivered.
class AudioCapture {
public:
    virtual ~AudioCapture() = default;
    virtual void stop() = 0;
};

// The default audio input (the microphone).
class AudioInput {
public:
    static constexpr int kFrames = 1024;
    using OnBuffer = std::function<void(const AudioBuffer&)>;

    virtual ~AudioInput() = default;
    // The default input's own format, or none when there is no input. May
    // block briefly (it asks the sound server): call it off the main thread.
    virtual std::optional<AudioFormat> defaultFormat() = 0;
    // Whether the sound server lets this program record; NoMicrophone when no server answers in time.
    virtual AudioAccess access() = 0;
    // Records the default input in its own format and hands over buffers of
    // kFrames frames on a capture thread of the service's, in order.
    // `onEnd` runs (on that thread) when the recording ends by itself: the
    // stream failed or the server went away. Throws NoMicrophone or
    // AudioInputError.
    virtual std::unique_ptr<AudioCapture> start(OnBuffer onBuffer, std::function<void()> onEnd) = 0;
};

} // namespace Platform
