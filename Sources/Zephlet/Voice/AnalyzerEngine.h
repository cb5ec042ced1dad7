#pragma once

#include <memory>
#include <thread>

#include "Platform/SpeechRecognition.h"
#include "Zephlet/Voice/SpeechEngine.h"

// The speech engine over the on-device recogniser's decoder. append() only
// copies the buffer into an unbounded queue; a worker thread of the
// engine's own converts it to 16 kHz mono 16-bit, decodes it and reads the
// results: the volatile text is the current utterance's hypothesis, read
// after every 100 ms of audio; a result becomes final when the decoder
// leaves speech, and at the end of the input.
//
// `legacy`: the utterance form. Every utterance the decoder closes is kept
// apart, keyed by its start time, with the open one after them; an error
// after words were heard keeps those words.
class AnalyzerEngine final : public SpeechEngine {
public:
    AnalyzerEngine(Platform::SpeechRecognition& recognition, QString locale, QString language, bool legacy = false);
    ~AnalyzerEngine() override;

    Task<void> start(Partial partial) override;
    void append(const Platform::AudioBuffer& buffer) override;
    std::size_t backlog() override;
    Task<QString> finish() override;
    void cancel() override;

    const QString& locale() const { return m_locale; }
    bool isLegacy() const { return m_legacy; }

    struct Shared;

private:
    Platform::SpeechRecognition& m_recognition;
    QString m_locale;
    QString m_language;
    bool m_legacy;
    std::shared_ptr<Shared> m_shared;
    std::thread m_worker;
};
