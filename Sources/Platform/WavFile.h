#pragma once

#include <QByteArray>
#include <QString>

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

} // namespace WavFile
