#pragma once

#include <QImage>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "Foundation/Async.h"

namespace Platform {

// A read-only look at one captured picture of a window: 32-bit pixels
// stored B, G, R, x, rows from the top. Valid only during the call that
// hands it over.
struct WindowPixels {
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
    qsizetype stride = 0; // bytes from one row to the next
    double readSeconds = 0; // what reading the picture took (wall time), where measured
};

// Why a window stream ended or could not start.
enum class WindowCaptureFailure {
    gone,        // the window no longer exists or is not on screen
    unsupported, // the desktop cannot capture windows (no X11)
    failed,      // the display server refused or the connection broke
};

// A running capture of one window. Dropping it stops the capture: no
// sample and no stop report runs after the destructor returns.
class WindowStream {
public:
    virtual ~WindowStream() = default;
    // Samples per second from now on; false when the capture refused the
    // change (it keeps its old rate).
    virtual bool setRate(double fps) = 0;
};

// Pictures of one window alone, once or as a stream. Samples arrive only
// after the window's picture changed (and at most at the stream's rate),
// on the stream's own thread ("zephlet.watch.frames"); a desktop on
// virtual time delivers them on the main thread.
class WindowCapture {
public:
    virtual ~WindowCapture() = default;

    // One picture of the window (main thread); a null image when it cannot
    // be had.
    virtual Task<QImage> snapshot(std::uint32_t window) = 0;

    using OnSample = std::function<void(const WindowPixels& pixels, double monotonicTime)>;
    using OnStopped = std::function<void(WindowCaptureFailure failure)>;
    struct Opened {
        std::unique_ptr<WindowStream> stream;
        std::optional<WindowCaptureFailure> failure; // when there is no stream
    };
    // Starts streaming the window at `fps` (main thread). `onStopped` is
    // called once, on the stream's thread, when the capture ends by itself.
    virtual Opened open(std::uint32_t window, double fps, OnSample onSample, OnStopped onStopped) = 0;

    // Pixels per point of the window's pictures.
    virtual double scale(std::uint32_t window) const = 0;
    // The window's size in points now, or nothing when it cannot be read.
    // Any thread.
    virtual std::optional<QSizeF> size(std::uint32_t window) const = 0;
};

// What a desktop without window capture answers: no pictures, streams
// refused as unsupported.
class NoWindowCapture final : public WindowCapture {
public:
    Task<QImage> snapshot(std::uint32_t) override;
    Opened open(std::uint32_t, double, OnSample, OnStopped) override {
        return {nullptr, WindowCaptureFailure::unsupported};
    }
    double scale(std::uint32_t) const override { return 1; }
    std::optional<QSizeF> size(std::uint32_t) const override { return std::nullopt; }
};

} // namespace Platform
