// The WAV reader of --voice-eval: what it takes and what it refuses.

#include <gtest/gtest.h>

#include "Platform/WavFile.h"

namespace {

TEST(WavFile, RefusesWhatItCannotRead) {
    const auto wav = [](quint16 tag, quint16 channels, quint32 rate, quint16 bits, quint32 dataLength,
                        int dataBytes) {
        QByteArray b("RIFF\0\0\0\0WAVEfmt ", 16);
        const auto u16 = [&](quint16 v) { b.append(char(v & 0xff)).append(char(v >> 8)); };
        const auto u32 = [&](quint32 v) {
            u16(quint16(v & 0xffff));
            u16(quint16(v >> 16));
        };
        u32(16);
        u16(tag);
        u16(channels);
        u32(rate);
        u32(rate * channels * bits / 8);
        u16(quint16(channels * bits / 8));
        u16(bits);
        b.append("data");
        u32(dataLength);
        b.append(QByteArray(dataBytes, '\0'));
        return b;
    };
    EXPECT_TRUE(std::holds_alternative<Platform::AudioBuffer>(WavFile::parse(wav(1, 2, 48000, 16, 8, 8))));
    const auto f = std::get<Platform::AudioBuffer>(WavFile::parse(wav(3, 1, 44100, 32, 8, 8)));
    EXPECT_EQ(f.format.sampleType, Platform::SampleType::float32);
    EXPECT_EQ(f.frames(), 2);
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    const Case bad[] = {
        {"truncated header", wav(1, 1, 16000, 16, 4, 4).left(30)},
        {"data longer than the file", wav(1, 1, 16000, 16, 400, 4)},
        {"no channels", wav(1, 0, 16000, 16, 4, 4)},
        {"rate 0", wav(1, 1, 0, 16, 4, 4)},
        {"rate above 384 kHz", wav(1, 1, 400000, 16, 4, 4)},
        {"8-bit", wav(1, 1, 16000, 8, 4, 4)},
        {"24-bit", wav(1, 1, 16000, 24, 6, 6)},
        {"mu-law", wav(7, 1, 8000, 8, 4, 4)},
        {"ADPCM", wav(2, 1, 8000, 4, 4, 4)},
        {"not RIFF", QByteArray("hello world, no wave")},
        {"empty", QByteArray()},
    };
    for (const Case& c : bad)
        EXPECT_TRUE(std::holds_alternative<QString>(WavFile::parse(c.bytes))) << c.what;
}

} // namespace
