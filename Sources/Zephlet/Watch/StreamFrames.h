#pragma once

#include "Zephlet/Watch/WatchContracts.h"

// Screen-capture frames of one window. Stand-in until window capture
// arrives: it keeps the callbacks it is given and delivers no frames.
class StreamFrames final : public Frames {
public:
    StreamFrames() = default;
    bool isStreaming() const { return false; }

    std::function<void(const Frame&)>& onFrame() override { return m_onFrame; }
    std::function<void(const QString&)>& onFailure() override { return m_onFailure; }
    void start(const WatchedWindow&) override {}
    void stop() override {}

private:
    std::function<void(const Frame&)> m_onFrame;
    std::function<void(const QString&)> m_onFailure;
};
