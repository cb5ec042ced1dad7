#pragma once

#include "Zephlet/Watch/NullWatch.h"

// Screen-capture frames of one window. Stand-in until window capture
// arrives: it keeps the callbacks it is given and delivers no frames.
class StreamFrames final : public NoFrames {
public:
    StreamFrames() = default;
    bool isStreaming() const { return false; }
};
