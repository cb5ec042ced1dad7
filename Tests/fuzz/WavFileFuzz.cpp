// Feeds arbitrary bytes (a WAV file given to --voice-eval is anyone's)
// through the WAV reader. Crashes, sanitizer reports and broken invariants
// abort.
#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Platform/WavFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const WavFile::Read read = WavFile::parse(bytes);
    if (const auto* audio = std::get_if<Platform::AudioBuffer>(&read)) {
        const Platform::AudioFormat& f = audio->format;
        const std::size_t samples = f.sampleType == Platform::SampleType::float32 ? audio->floats.size()
                                                                                  : audio->ints.size();
        // Never more samples than the file has bytes for, whole frames only.
        if (!f.usable() || f.rate > 384000 || samples * 2 > size || samples % std::size_t(f.channels) != 0) {
            std::fprintf(stderr, "bad read: rate %f, %d channels, %zu samples of %zu bytes\n", f.rate, f.channels,
                         samples, size);
            std::abort();
        }
    }
    return 0;
}
