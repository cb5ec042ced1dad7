#include "Platform/WavFile.h"

#include <QFile>

#include <cmath>
#include <cstring>

namespace WavFile {

namespace {

constexpr quint16 kPcm = 1;
constexpr quint16 kFloat = 3;
constexpr quint16 kExtensible = 0xFFFE;
constexpr double kMostRate = 384000;
constexpr int kMostChannels = 32;
constexpr qint64 kMostBytes = 512LL * 1024 * 1024;

quint16 u16(const char* p) { return quint16(quint8(p[0]) | quint8(p[1]) << 8); }
quint32 u32(const char* p) {
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}

} // namespace

Read parse(const QByteArray& bytes) {
    const char* d = bytes.constData();
    const qint64 size = bytes.size();
    if (size < 12 || std::memcmp(d, "RIFF", 4) != 0 || std::memcmp(d + 8, "WAVE", 4) != 0)
        return QStringLiteral("not a WAVE file");
    bool haveFormat = false;
    quint16 tag = 0;
    int channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    quint16 blockAlign = 0;
    qint64 at = 12;
    while (at + 8 <= size) {
        const char* chunk = d + at;
        const qint64 length = u32(chunk + 4);
        const qint64 body = at + 8;
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            if (length < 16 || body + length > size) return QStringLiteral("truncated format chunk");
            tag = u16(d + body);
            channels = u16(d + body + 2);
            rate = u32(d + body + 4);
            blockAlign = u16(d + body + 12);
            bits = u16(d + body + 14);
            if (tag == kExtensible) {
                if (length < 40) return QStringLiteral("truncated extensible format");
                // The sub-format GUID starts with the plain format tag.
                tag = u16(d + body + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return QStringLiteral("data before the format");
            if (body + length > size) return QStringLiteral("data chunk longer than the file");
            if (channels <= 0 || channels > kMostChannels) return QStringLiteral("unsupported channel count");
            if (rate == 0 || rate > kMostRate) return QStringLiteral("unsupported sample rate");
            const bool pcm16 = tag == kPcm && bits == 16;
            const bool float32 = tag == kFloat && bits == 32;
            if (!pcm16 && !float32) return QStringLiteral("unsupported sample format (16-bit PCM or 32-bit float only)");
            const int sampleBytes = bits / 8;
            if (blockAlign != sampleBytes * channels) return QStringLiteral("inconsistent block size");
            const qint64 frames = length / blockAlign;
            Platform::AudioBuffer buffer;
            buffer.format = {double(rate), channels,
                             float32 ? Platform::SampleType::float32 : Platform::SampleType::int16};
            const qint64 count = frames * channels;
            const char* samples = d + body;
            if (float32) {
                buffer.floats.resize(std::size_t(count));
                for (qint64 i = 0; i < count; ++i) {
                    const quint32 raw = u32(samples + i * 4);
                    float value = 0;
                    std::memcpy(&value, &raw, sizeof value);
                    buffer.floats[std::size_t(i)] = std::isfinite(value) ? value : 0.0f;
                }
            } else {
                buffer.ints.resize(std::size_t(count));
                for (qint64 i = 0; i < count; ++i)
                    buffer.ints[std::size_t(i)] = std::int16_t(u16(samples + i * 2));
            }
            return buffer;
        }
        // Chunks are padded to an even length.
        at = body + length + (length & 1);
    }
    return haveFormat ? QStringLiteral("no data chunk") : QStringLiteral("no format chunk");
}

Read load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot open the file");
    if (file.size() > kMostBytes) return QStringLiteral("file too large");
    return parse(file.readAll());
}

} // namespace WavFile
