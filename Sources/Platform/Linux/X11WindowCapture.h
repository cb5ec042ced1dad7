#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

#include "Foundation/SerialQueue.h"
#include "Platform/Linux/X11CaptureCore.h"
#include "Platform/WindowCapture.h"

namespace Platform::Linux {

// How a window stream samples, from what the server offers.
struct SamplingMode {
    bool damage = true;  // samples only after DAMAGE reports a change
    bool shm = true;     // reads through shared memory
    // The highest rate reading allows: GetImage over the wire costs
    // hundreds of milliseconds for a large window, so at most once a second.
    double cap(double fps) const { return shm ? fps : std::min(fps, 1.0); }
};

// When the next sample may be taken: not before `last + 1/fps`, and only
// when a change is pending (or always, when nothing reports changes).
double nextSampleTime(double last, double fps, bool pending, const SamplingMode& mode);

// A stream with nothing to sample for this long gives its shared-memory
// segment back: a window's worth of pixels (8 MB at 1920 x 1080) that a
// chat read and then left alone would otherwise hold for as long as the
// watch runs. The next sample takes a segment again (a few milliseconds,
// once after each quiet spell). Longer than a caret's blink, so a window
// that keeps sampling keeps its segment.
inline constexpr double kSegmentRestSeconds = 10;

// When a stream whose last sample began at `last` gives its segment back:
// never while it holds none.
double segmentRestTime(double last, bool holding);

// Why a window of this size and depth cannot be streamed (a text for the
// log), or nothing when it can: 24- or 32-bit pixels, at most 8192 a side.
std::optional<QString> unstreamable(int width, int height, int depth);

// Window pictures on X11 through the capture core. A stream has its own
// connection and thread ("zephlet.watch.frames"): the window's top-level
// (the window manager's frame) is redirected, so the picture stays valid
// under other windows and never holds this program's overlays; DAMAGE on
// the window wakes the thread, which takes at most `fps` samples a second
// and none while nothing changes; each sample is one shared-memory read of
// the window, and the segment is given back after a quiet spell
// (`kSegmentRestSeconds`). A resize makes the next sample the new size; a
// destroyed window ends the stream as `gone`; an unmapped one just stops
// sending.
// Without DAMAGE the stream polls at its rate; without MIT-SHM it reads
// over the wire at most once a second; without Composite it reads the
// window as shown (covered parts undefined).
class X11WindowCapture final : public WindowCapture {
public:
    X11WindowCapture();
    ~X11WindowCapture() override;

    Task<QImage> snapshot(std::uint32_t window) override;
    Opened open(std::uint32_t window, double fps, OnSample onSample, OnStopped onStopped) override;
    double scale(std::uint32_t window) const override;
    std::optional<QSizeF> size(std::uint32_t window) const override;

    // Ends the snapshot queue (the program is going).
    void stop();

private:
    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<X11CaptureCore> m_core; // snapshots, on the queue
    mutable std::mutex m_sizeLock;
    mutable X11CaptureCore m_sizeCore; // sizes, from any thread
    mutable std::atomic<double> m_scale{1};
};

} // namespace Platform::Linux
