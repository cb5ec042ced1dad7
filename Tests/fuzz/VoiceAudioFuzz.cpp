// Feeds arbitrary WAV files (a file given to --voice-eval is anyone's), once
// read, through what the recogniser is fed: the buffers a capture would
// bring, in pieces of any size, converted to 16 kHz mono 16-bit (mixed
// down, resampled with the filter's state kept across pieces), and once to
// a float stereo format as well. Every conversion gives the target format,
// no more frames than room was made for, and finite samples near the range
// of sound whatever the file holds (NaN, infinities, samples far out of
// range). Crashes, sanitizer reports and broken invariants abort.
#include <QByteArray>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <variant>

#include "Platform/SpeechRecognition.h"
#include "Platform/WavFile.h"
#include "Zephlet/Voice/VoiceAudioConverter.h"

using Platform::AudioBuffer;
using Platform::AudioFormat;
using Platform::SampleType;

namespace {

[[noreturn]] void fail(const char* what, const AudioFormat& from) {
    std::fprintf(stderr, "invariant broken: %s (from %g Hz, %d channels)\n", what, from.rate, from.channels);
    std::abort();
}

// Frames [from, from + count) of a buffer.
AudioBuffer piece(const AudioBuffer& whole, int from, int count) {
    AudioBuffer out;
    out.format = whole.format;
    const std::size_t c = std::size_t(whole.format.channels);
    if (whole.format.sampleType == SampleType::float32)
        out.floats.assign(whole.floats.begin() + std::ptrdiff_t(from * c), whole.floats.begin() + std::ptrdiff_t((from + count) * c));
    else
        out.ints.assign(whole.ints.begin() + std::ptrdiff_t(from * c), whole.ints.begin() + std::ptrdiff_t((from + count) * c));
    return out;
}

void feed(const AudioBuffer& whole, const AudioFormat& target, int pieceFrames) {
    VoiceAudioConverter converter(target);
    AudioBuffer out;
    const int frames = whole.frames();
    for (int at = 0; at < frames; at += pieceFrames) {
        const AudioBuffer in = piece(whole, at, std::min(pieceFrames, frames - at));
        if (!converter.convert(in, out)) continue;
        if (!(out.format == target)) fail("a conversion into another format", whole.format);
        const std::size_t samples = target.sampleType == SampleType::float32 ? out.floats.size() : out.ints.size();
        if (samples % std::size_t(target.channels) != 0) fail("a part of a frame", whole.format);
        const int room = VoiceAudioConverter::capacity(in.frames(), whole.format.rate, target.rate);
        if (out.frames() > room) fail("more frames than room was made for", whole.format);
        // A file's NaN or a sample far out of range is taken as silence or
        // full scale before the filter, so what comes out is sound: finite,
        // and beyond full scale only by the filter's ringing.
        for (float f : out.floats)
            if (!std::isfinite(f) || std::fabs(f) > 2.0f) fail("a sample that is no sound", whole.format);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    // The first byte: how many frames a captured buffer holds.
    const int pieceFrames = 1 + int(data[0]) * 37;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    const WavFile::Read read = WavFile::parse(bytes);
    const auto* audio = std::get_if<AudioBuffer>(&read);
    if (!audio) return 0;
    feed(*audio, {double(Platform::SpeechRecognition::kRate), 1, SampleType::int16}, pieceFrames);
    feed(*audio, {44100.0, 2, SampleType::float32}, pieceFrames);
    return 0;
}
