#pragma once

#include <QByteArray>
#include <QString>

#include <memory>
#include <variant>

#include "Platform/AudioInput.h"

// Reads a RIFF/WAVE file: PCM 16-bit or IEEE float 32-bit, any rate up to
// 384 kHz and any channel count up to 32. Everything else (8 or 24 bits,
// µ-law, ADPCM, a truncated header, a data chunk longer than the file) is
// refused with a reason; the bytes are never trusted.
namespace WavFile {

// All samples of the file as one buffer in its own format.
using Read = std::variant<Platform::AudioBuffer, QString>;

Read parse(const QByteArray& bytes);
Read load(const QString& path);

// A file read a piece at a time, so that memory holds one piece however
// long the recording: the header is checked as parse() checks it when the
// file opens, the samples are read as they are asked for.
class Stream {
public:
    using Opened = std::variant<std::unique_ptr<Stream>, QString>;
    // Only a regular file is taken (a pipe or a device is refused), and the
    // open never waits.
    static Opened open(const QString& path);
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    const Platform::AudioFormat& format() const { return m_format; }
    qint64 frames() const { return m_frames; }
    // The next `frames` frames at most, in place of what `buffer` held;
    // false once the data is over (or can no longer be read), with
    // `buffer` empty.
    bool read(int frames, Platform::AudioBuffer& buffer);

private:
    Stream() = default;

    int m_fd = -1;
    Platform::AudioFormat m_format;
    int m_blockAlign = 0;
    qint64 m_dataAt = 0;
    qint64 m_frames = 0;
    qint64 m_next = 0; // frames read so far
    QByteArray m_bytes; // one piece, kept for the next read
};

} // namespace WavFile
