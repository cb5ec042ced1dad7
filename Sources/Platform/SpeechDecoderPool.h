#pragma once

#include <QString>

#include <functional>
#include <memory>

#include "Platform/SpeechRecognition.h"

namespace Platform {

// Keeps one decoder per model loaded for a while after its last use, so
// that the next dictation starts without loading again, and lends it to
// one engine at a time. A model is loaded only when someone borrows it and
// freed `retainSeconds` after it came back the last time (on the platform
// scheduler, so tests run it on virtual time).
class SpeechDecoderPool {
public:
    using Loader = std::function<std::unique_ptr<SpeechDecoder>(const QString& locale)>;

    explicit SpeechDecoderPool(Loader loader, double retainSeconds = 300, double waitSeconds = 10);
    ~SpeechDecoderPool();
    SpeechDecoderPool(const SpeechDecoderPool&) = delete;
    SpeechDecoderPool& operator=(const SpeechDecoderPool&) = delete;

    // Blocks while another engine holds the locale's decoder (at most
    // `waitSeconds`) and while the model loads. Null when it cannot load or
    // stays lent.
    std::shared_ptr<SpeechDecoder> borrow(const QString& locale);

    // How many times a model was loaded, and whether one is loaded now.
    int loads() const;
    bool isLoaded(const QString& locale) const;

    // Shared with the hand-back of lent decoders and the release timers,
    // which may outlive the pool.
    struct State;

private:
    std::shared_ptr<State> m_state;
};

} // namespace Platform
