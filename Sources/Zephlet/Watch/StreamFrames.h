#pragma once

#include <QString>

#include <memory>
#include <optional>

#include "Platform/WindowCapture.h"
#include "Zephlet/Watch/WatchContracts.h"

// The watch's frame source: streams the watched window's pictures through
// the desktop's window capture, turns them into frames on the stream's
// thread (FrameSink) and hands them to the main thread. At most one frame
// waits for the main thread; a newer one takes its place and carries the
// changes of both. After eight unchanged samples the stream drops to 2
// pictures a second and goes back to 4 with the next change; a resize that
// has settled starts the capture anew at the new size. A failure ends the
// capture and is reported once with the user's message; retrying is the
// session's decision. Main thread, except for the samples.
class StreamFrames final : public Frames {
public:
    static constexpr double kFps = 4;
    static constexpr double kQuietFps = 2;

    StreamFrames();
    ~StreamFrames() override;
    StreamFrames(const StreamFrames&) = delete;
    StreamFrames& operator=(const StreamFrames&) = delete;

    std::function<void(const Frame&)>& onFrame() override { return m_onFrame; }
    std::function<void(const QString&)>& onFailure() override { return m_onFailure; }
    // Starts capturing on the next turn of the main loop (a stop before
    // then abandons the launch).
    void start(const WatchedWindow& window) override;
    void stop() override;

    bool isStreaming() const { return m_stream != nullptr; }
    int generation() const { return m_generation; }

    // The user's text for a failure.
    static QString message(Platform::WindowCaptureFailure failure);

    struct Shared;

private:
    void launch(const WatchedWindow& window, int token);
    void failed(Platform::WindowCaptureFailure failure);
    void setQuiet(bool quiet, int token);

    std::function<void(const Frame&)> m_onFrame;
    std::function<void(const QString&)> m_onFailure;
    std::optional<WatchedWindow> m_window;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Platform::WindowStream> m_stream;
    int m_generation = 0;
    std::shared_ptr<StreamFrames*> m_self = std::make_shared<StreamFrames*>(this);
};
