// The WAV reader of --voice-eval: what it takes and what it refuses.

#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Platform/WavFile.h"

namespace {

// A WAVE file's bytes: the format chunk, then `dataLength` announced and
// `dataBytes` present, counting up from 1 so that every sample differs.
QByteArray wav(quint16 tag, quint16 channels, quint32 rate, quint16 bits, quint32 dataLength, int dataBytes) {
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
    for (int i = 0; i < dataBytes; ++i)
        b.append(char(i % 2 == 0 ? (i / 2 + 1) & 0x7f : 0));
    return b;
}

TEST(WavFile, RefusesWhatItCannotRead) {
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

// Read a piece at a time from a file, a clip comes out as parse() reads it
// whole, and a file parse() refuses is refused for the same reason.
TEST(WavFile, StreamReadsWhatParseReads) {
    QByteArray chunked = wav(1, 2, 48000, 16, 4000, 4000);
    chunked.insert(12, QByteArray("LIST\x05\0\0\0abcde\0", 14)); // an odd chunk, padded
    const struct {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"16-bit stereo", wav(1, 2, 48000, 16, 4000, 4000)},
        {"float mono", wav(3, 1, 44100, 32, 4096 * 4 + 8, 4096 * 4 + 8)},
        {"a chunk before the format", chunked},
        {"no samples", wav(1, 1, 16000, 16, 0, 0)},
        {"data longer than the file", wav(1, 1, 16000, 16, 400, 4)},
        {"24-bit", wav(1, 1, 16000, 24, 6, 6)},
        {"not RIFF", QByteArray("hello world, no wave")},
        {"empty", QByteArray()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString path = dir.filePath("clip.wav");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();

        const WavFile::Read whole = WavFile::parse(c.bytes);
        WavFile::Stream::Opened opened = WavFile::Stream::open(path);
        if (const QString* refused = std::get_if<QString>(&whole)) {
            ASSERT_TRUE(std::holds_alternative<QString>(opened));
            EXPECT_EQ(std::get<QString>(opened), *refused);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<std::unique_ptr<WavFile::Stream>>(opened)) << std::get<QString>(opened).toStdString();
        WavFile::Stream& stream = *std::get<std::unique_ptr<WavFile::Stream>>(opened);
        const Platform::AudioBuffer& expected = std::get<Platform::AudioBuffer>(whole);
        EXPECT_EQ(stream.format(), expected.format);
        EXPECT_EQ(stream.frames(), expected.frames());
        Platform::AudioBuffer all, piece;
        int pieces = 0;
        while (stream.read(1024, piece)) {
            EXPECT_LE(piece.frames(), 1024);
            EXPECT_EQ(piece.format, expected.format);
            all.ints.insert(all.ints.end(), piece.ints.begin(), piece.ints.end());
            all.floats.insert(all.floats.end(), piece.floats.begin(), piece.floats.end());
            ++pieces;
        }
        EXPECT_EQ(piece.frames(), 0);
        EXPECT_EQ(all.ints, expected.ints);
        EXPECT_EQ(all.floats, expected.floats);
        EXPECT_EQ(pieces, (expected.frames() + 1023) / 1024);
    }
}

// A named pipe (or any file that is not a regular one) is refused at once,
// never waited on; a file cut short while it is read ends at its last whole
// frame.
TEST(WavFile, StreamRefusesPipesAndEndsWhereAShortenedFileEnds) {
    QTemporaryDir dir;
    const QString pipe = dir.filePath("clip.wav");
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    auto opened = std::async(std::launch::async, [pipe] { return WavFile::Stream::open(pipe); });
    if (opened.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
        QFile writer(pipe); // lets the waiting open go
        (void)writer.open(QIODevice::WriteOnly);
        opened.wait();
        FAIL() << "opening waited on the pipe";
    }
    const WavFile::Stream::Opened refused = opened.get();
    ASSERT_TRUE(std::holds_alternative<QString>(refused));
    EXPECT_EQ(std::get<QString>(refused), QStringLiteral("not a regular file"));

    const QString path = dir.filePath("long.wav");
    const QByteArray bytes = wav(1, 2, 48000, 16, 40000, 40000);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    WavFile::Stream::Opened stream = WavFile::Stream::open(path);
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<WavFile::Stream>>(stream));
    WavFile::Stream& s = *std::get<std::unique_ptr<WavFile::Stream>>(stream);
    Platform::AudioBuffer piece;
    ASSERT_TRUE(s.read(1024, piece));
    // Cut in the middle of a frame, past the first piece.
    ASSERT_TRUE(QFile::resize(path, 44 + 4096 + 4096 + 3));
    qint64 frames = 1024;
    while (s.read(1024, piece))
        frames += piece.frames();
    EXPECT_EQ(frames, 2048);
    EXPECT_FALSE(s.read(1024, piece));
}

} // namespace
