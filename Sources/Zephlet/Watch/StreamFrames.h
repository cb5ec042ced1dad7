#pragma once

// Screen-capture frames of one window. Stand-in until window capture
// arrives: no stream.
class StreamFrames {
public:
    StreamFrames() = default;
    bool isStreaming() const { return false; }
};
