#include "Platform/WavFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace WavFile {

namespace {

constexpr quint16 kPcm = 1;
constexpr quint16 kFloat = 3;
constexpr quint16 kExtensible = 0xFFFE;
constexpr double kMostRate = 384000;
constexpr int kMostChannels = 32;
constexpr qint64 kMostBytes = 512LL * 1024 * 1024;
// The most of a format chunk that is ever looked at.
constexpr qint64 kFormatBytes = 40;

quint16 u16(const char* p) { return quint16(quint8(p[0]) | quint8(p[1]) << 8); }
quint32 u32(const char* p) {
    return quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8 | quint32(quint8(p[2])) << 16 |
           quint32(quint8(p[3])) << 24;
}

// Where the samples are and what they are.
struct Layout {
    Platform::AudioFormat format;
    int blockAlign = 0;
    qint64 dataAt = 0;
    qint64 frames = 0;
};

// Bytes [at, at + count) of the file, fewer where it ends or cannot be read.
using ReadAt = std::function<QByteArray(qint64 at, qint64 count)>;

// Walks the chunks of a file of `size` bytes up to its data chunk.
std::variant<Layout, QString> layoutOf(const ReadAt& readAt, qint64 size) {
    const QByteArray head = readAt(0, 12);
    if (size < 12 || head.size() < 12 || std::memcmp(head.constData(), "RIFF", 4) != 0 ||
        std::memcmp(head.constData() + 8, "WAVE", 4) != 0)
        return QStringLiteral("not a WAVE file");
    bool haveFormat = false;
    quint16 tag = 0;
    int channels = 0;
    quint32 rate = 0;
    quint16 bits = 0;
    quint16 blockAlign = 0;
    qint64 at = 12;
    while (at + 8 <= size) {
        const QByteArray chunk = readAt(at, 8);
        if (chunk.size() < 8) break;
        const qint64 length = u32(chunk.constData() + 4);
        const qint64 body = at + 8;
        if (std::memcmp(chunk.constData(), "fmt ", 4) == 0) {
            if (length < 16 || body + length > size) return QStringLiteral("truncated format chunk");
            const QByteArray f = readAt(body, std::min(length, kFormatBytes));
            if (f.size() < std::min(length, kFormatBytes)) return QStringLiteral("truncated format chunk");
            const char* d = f.constData();
            tag = u16(d);
            channels = u16(d + 2);
            rate = u32(d + 4);
            blockAlign = u16(d + 12);
            bits = u16(d + 14);
            if (tag == kExtensible) {
                if (length < 40) return QStringLiteral("truncated extensible format");
                // The sub-format GUID starts with the plain format tag.
                tag = u16(d + 24);
            }
            haveFormat = true;
        } else if (std::memcmp(chunk.constData(), "data", 4) == 0) {
            if (!haveFormat) return QStringLiteral("data before the format");
            if (body + length > size) return QStringLiteral("data chunk longer than the file");
            if (channels <= 0 || channels > kMostChannels) return QStringLiteral("unsupported channel count");
            if (rate == 0 || rate > kMostRate) return QStringLiteral("unsupported sample rate");
            const bool pcm16 = tag == kPcm && bits == 16;
            const bool float32 = tag == kFloat && bits == 32;
            if (!pcm16 && !float32) return QStringLiteral("unsupported sample format (16-bit PCM or 32-bit float only)");
            const int sampleBytes = bits / 8;
            if (blockAlign != sampleBytes * channels) return QStringLiteral("inconsistent block size");
            Layout layout;
            layout.format = {double(rate), channels, float32 ? Platform::SampleType::float32 : Platform::SampleType::int16};
            layout.blockAlign = blockAlign;
            layout.dataAt = body;
            layout.frames = length / blockAlign;
            return layout;
        }
        // Chunks are padded to an even length.
        at = body + length + (length & 1);
    }
    return haveFormat ? QStringLiteral("no data chunk") : QStringLiteral("no format chunk");
}

// `frames` whole frames of `samples` into `into`, replacing what it held.
void decode(const char* samples, qint64 frames, const Layout& layout, Platform::AudioBuffer& into) {
    into.format = layout.format;
    const std::size_t count = std::size_t(frames) * std::size_t(layout.format.channels);
    if (layout.format.sampleType == Platform::SampleType::float32) {
        into.ints.clear();
        into.floats.resize(count);
        for (std::size_t i = 0; i < count; ++i) {
            const quint32 raw = u32(samples + i * 4);
            float value = 0;
            std::memcpy(&value, &raw, sizeof value);
            into.floats[i] = std::isfinite(value) ? value : 0.0f;
        }
    } else {
        into.floats.clear();
        into.ints.resize(count);
        for (std::size_t i = 0; i < count; ++i)
            into.ints[i] = std::int16_t(u16(samples + i * 2));
    }
}

} // namespace

Read parse(const QByteArray& bytes) {
    const auto laid = layoutOf([&bytes](qint64 at, qint64 count) { return bytes.mid(at, count); }, bytes.size());
    if (const QString* error = std::get_if<QString>(&laid)) return *error;
    const Layout& layout = std::get<Layout>(laid);
    Platform::AudioBuffer buffer;
    decode(bytes.constData() + layout.dataAt, layout.frames, layout, buffer);
    return buffer;
}

Read load(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot open the file");
    if (file.size() > kMostBytes) return QStringLiteral("file too large");
    return parse(file.readAll());
}

Stream::Opened Stream::open(const QString& path) {
    std::unique_ptr<Stream> stream(new Stream);
    stream->m_fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (stream->m_fd < 0) return QStringLiteral("cannot open the file");
    struct stat st {};
    if (::fstat(stream->m_fd, &st) != 0) return QStringLiteral("cannot open the file");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("not a regular file");
    const int fd = stream->m_fd;
    const auto readAt = [fd](qint64 at, qint64 count) {
        QByteArray out(count, Qt::Uninitialized);
        qint64 got = 0;
        while (got < count) {
            const ssize_t n = ::pread(fd, out.data() + got, std::size_t(count - got), off_t(at + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        out.truncate(got);
        return out;
    };
    const auto laid = layoutOf(readAt, qint64(st.st_size));
    if (const QString* error = std::get_if<QString>(&laid)) return *error;
    const Layout& layout = std::get<Layout>(laid);
    stream->m_format = layout.format;
    stream->m_blockAlign = layout.blockAlign;
    stream->m_dataAt = layout.dataAt;
    stream->m_frames = layout.frames;
    return stream;
}

Stream::~Stream() {
    if (m_fd >= 0) ::close(m_fd);
}

bool Stream::read(int frames, Platform::AudioBuffer& buffer) {
    const qint64 want = std::min<qint64>(std::max(frames, 0), m_frames - m_next);
    qint64 got = 0;
    if (want > 0) {
        const qint64 bytes = want * m_blockAlign;
        m_bytes.resize(bytes);
        while (got < bytes) {
            const ssize_t n = ::pread(m_fd, m_bytes.data() + got, std::size_t(bytes - got),
                                      off_t(m_dataAt + m_next * m_blockAlign + got));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
    }
    // A file cut short while it is read ends the data at its last whole frame.
    const qint64 whole = got / std::max(m_blockAlign, 1);
    Layout layout{m_format, m_blockAlign, m_dataAt, m_frames};
    decode(m_bytes.constData(), whole, layout, buffer);
    m_next += whole;
    if (whole < want) m_frames = m_next;
    return whole > 0;
}

} // namespace WavFile
