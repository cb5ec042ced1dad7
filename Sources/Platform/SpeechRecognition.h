#pragma once

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <memory>

#include "Foundation/Async.h"

namespace Platform {

// One loaded recogniser model, fed 16 kHz mono 16-bit samples. Used by one
// engine at a time, from one thread at a time.
class SpeechDecoder {
public:
    virtual ~SpeechDecoder() = default;
    virtual bool startUtterance() = 0;
    virtual bool process(const std::int16_t* samples, std::size_t count) = 0;
    // The best text of the current utterance so far.
    virtual QString hypothesis() = 0;
    // Whether the decoder hears speech now.
    virtual bool inSpeech() = 0;
    virtual bool endUtterance() = 0;
};

// What the machine has for a recognition locale ("en_US").
struct SpeechModelStatus {
    enum class Kind { installed, installable, unsupported };
    Kind kind = Kind::unsupported;
    // The system packages that bring the model (installable only).
    QStringList packages;
};

// The on-device speech recogniser: which models exist, and decoders over
// them.
class SpeechRecognition {
public:
    static constexpr int kRate = 16000;

    virtual ~SpeechRecognition() = default;
    // Reads the inventory only; never loads a model.
    virtual SpeechModelStatus status(const QString& locale) = 0;
    // Installs the locale's model; ends when it is installed. Throws what
    // the package installer throws.
    virtual Task<void> install(const QString& locale) = 0;
    // Lends the locale's decoder, loading the model first when it is not
    // loaded. Waits while another engine holds it. Blocks: call it off the
    // main thread. Null when the model cannot be loaded. Dropping the
    // pointer hands the decoder back.
    virtual std::shared_ptr<SpeechDecoder> borrow(const QString& locale) = 0;
    // User model folders the inventory left out since the last call, each
    // as "folder: reason"; every folder is told once per run.
    virtual QStringList takeSkipped() { return {}; }
};

} // namespace Platform
