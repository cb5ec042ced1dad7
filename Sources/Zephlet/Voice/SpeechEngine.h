#pragma once

#include <QString>

#include <cstddef>
#include <functional>
#include <stdexcept>

#include "Foundation/Async.h"
#include "Platform/AudioInput.h"

// What every speech engine does. A caller starts it once, appends buffers
// only after the start returned, then finishes it once or cancels it (also
// while the finish still waits).
class SpeechEngine {
public:
    // Called from any thread with the whole text recognised so far.
    using Partial = std::function<void(const QString&)>;

    virtual ~SpeechEngine() = default;
    // Returns when recognition runs; throws SpeechEngineError when it
    // cannot start.
    virtual Task<void> start(Partial partial) = 0;
    // One captured buffer; never blocks (the tap thread calls it).
    virtual void append(const Platform::AudioBuffer& buffer) = 0;
    // Appended buffers the engine has not taken up yet, from any thread. A
    // source that can wait (a recorded file) waits while it is large.
    virtual std::size_t backlog() { return 0; }
    // Ends the audio and waits for the final text.
    virtual Task<QString> finish() = 0;
    // Gives up; never waits.
    virtual void cancel() = 0;
};

struct SpeechEngineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};
