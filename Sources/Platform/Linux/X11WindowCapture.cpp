/*
 * Delivers a window's pixels either as a running stream or as one picture. Opening a stream checks
 * the window over a fresh connection, redirects its top-level window when Composite is there, and
 * hands that connection to a stream object with its own thread. The thread drains X events, takes
 * a sample when one is due, gives idle shared memory back, and otherwise sleeps in poll until an
 * event, a deadline or a wake through an eventfd. Snapshots use a second connection on a serial
 * queue, and size queries a third one behind a lock, so neither disturbs a stream.
 */
#include "Platform/Linux/X11WindowCapture.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include <xcb/damage.h>

#include "Foundation/QueueTask.h"
#include "Platform/Linux/XcbSession.h"
#include "Platform/Platform.h"

namespace Platform::Linux {

// Infinity means no deadline, which the loop turns into an unlimited sleep. With a capped rate of
// 20 and a last sample at 10.0 the next is due at 10.05; a last of minus infinity makes the first
// sample due at once. Without DAMAGE, pending plays no part and the rate alone decides.
double nextSampleTime(double last, double fps, bool pending, const SamplingMode& mode) {
    // With DAMAGE a still window costs nothing: no change, no sample.
    if (mode.damage && !pending) return std::numeric_limits<double>::infinity();
    const double rate = mode.cap(fps);
    // Written as a negation so that NaN is caught with zero and negative rates; a negative rate
    // would put the deadline in the past and keep the loop sampling without rest.
    if (!(rate > 0)) return std::numeric_limits<double>::infinity();
    return last + 1.0 / rate;
}

// Counts from the last sample, so each new sample puts the release off again. With nothing held
// the answer must be infinity, or the loop would find the same past deadline on every turn and
// spin.
double segmentRestTime(double last, bool holding) {
    if (!holding) return std::numeric_limits<double>::infinity();
    return last + kSegmentRestSeconds;
}

// Gives the reason for refusal, or nothing when the window can be read. A side of 8192 passes and
// 8193 does not. A failed geometry query, which leaves all zeros, is refused here by its depth.
std::optional<QString> unstreamable(int width, int height, int depth) {
    if (depth != 24 && depth != 32) return QStringLiteral("depth %1 pixels").arg(depth);
    if (width < 1 || height < 1) return QStringLiteral("empty window");
    if (width > 8192 || height > 8192) return QStringLiteral("window over 8192 pixels a side");
    return std::nullopt;
}

namespace {

// Each fallback is said once per run, not once per stream.
void sayOnce(std::once_flag& flag, const char* what) {
    std::call_once(flag, [what] { qInfo("zephlet: %s", what); });
}
// One flag for each fallback, at namespace scope so that all streams share them and one message
// does not silence another.
std::once_flag noDamage, noShm, noComposite;

// All zeros with gone unset means the query failed for some other reason than a missing window, so
// callers must check the size as well as gone.
struct Geometry {
    int width = 0, height = 0, depth = 0;
    bool gone = false;
};

// Waits for the server's answer. A broken connection can leave both reply and error null, which
// free accepts.
Geometry geometryOf(xcb_connection_t* c, xcb_window_t window) {
    xcb_generic_error_t* error = nullptr;
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), &error);
    Geometry out;
    if (g) out = {g->width, g->height, g->depth, false};
    else out.gone = error && (error->error_code == XCB_WINDOW || error->error_code == XCB_DRAWABLE);
    std::free(g);
    std::free(error);
    return out;
}

// The thread started by the constructor runs the whole stream and calls both callbacks; other
// threads reach it through the atomics and the eventfd.
class X11WindowStream final : public WindowStream {
public:
    X11WindowStream(std::unique_ptr<X11CaptureCore> core, xcb_window_t window, Geometry geometry, double fps,
                    SamplingMode mode, WindowCapture::OnSample onSample, WindowCapture::OnStopped onStopped)
        : m_core(std::move(core)), m_window(window), m_geometry(geometry), m_fps(fps), m_mode(mode),
          m_onSample(std::move(onSample)), m_onStopped(std::move(onStopped)),
          m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
        // Started in the body, not the initializer list, because run() reads members such as
        // m_stop that are declared after m_wake and must have their values first.
        m_thread = std::thread([this] { run(); });
        // Linux allows 15 characters in a thread name, and this one uses them all; a longer name
        // would be refused.
        pthread_setname_np(m_thread.native_handle(), "zephlet.watch.f");
    }

    ~X11WindowStream() override {
        // Set before the wake: the other way round, the thread could wake, still read false and go
        // back to sleep while the join waits for it.
        m_stop = true;
        wake();
        // When the last owner lets go inside a callback, this runs on the stream's own thread,
        // which cannot join itself.
        if (m_thread.get_id() == std::this_thread::get_id()) m_thread.detach();
        else if (m_thread.joinable()) m_thread.join();
        if (m_wake >= 0) ::close(m_wake);
    }

    // A refused rate leaves the old one in force. The wake makes the loop work out its deadline
    // anew; otherwise a change from 1 to 10 a second would wait out the old interval.
    bool setRate(double fps) override {
        if (!(fps > 0)) return false;
        m_fps = fps;
        wake();
        return true;
    }

private:
    // An eventfd adds up its writes, so several wakes before the thread reads it count as one.
    void wake() {
        const std::uint64_t one = 1;
        if (m_wake >= 0) [[maybe_unused]] auto n = ::write(m_wake, &one, sizeof one);
    }

    // Once destruction has begun the owner is ending the stream itself, so no failure is reported.
    void stopped(WindowCaptureFailure failure) {
        if (!m_stop) m_onStopped(failure);
    }

    void run() {
        xcb_connection_t* c = m_core->connection();
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, m_window, XCB_CW_EVENT_MASK, &events);
        watchFrame();
        xcb_damage_damage_t damage = 0;
        std::uint8_t damageEvent = 0;
        if (m_mode.damage) {
            damage = xcb_generate_id(c);
            // At this level the server sends a notice when the damage goes from empty to
            // non-empty, then stays quiet until the region is emptied. The subtract before each
            // sample is what lets the next notice come.
            xcb_damage_create(c, damage, m_window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            damageEvent = xcb_get_extension_data(c, &xcb_damage_id)->first_event;
            // The server counts the whole window damaged as the object is
            // made. Its notice is in hand once a later request is answered,
            // so the first picture, taken below, answers it too: a still
            // window is sampled once, never twice as that notice comes in
            // just after the first picture.
            std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        }
        // Without DAMAGE no reply has been awaited since the event masks were set, so they could
        // still sit in xcb's output buffer while the thread sleeps.
        xcb_flush(c);
        bool pending = true; // the first picture right away
        bool mapped = true;
        double last = -std::numeric_limits<double>::infinity();
        while (!m_stop) {
            // Emptied before any sleep: events that xcb read in while waiting for a reply no
            // longer show on the descriptor, so poll would not wake for them.
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                // The top bit marks events sent by another client, such as a window manager's
                // configure notices; masking it treats them like the server's own.
                const int type = event->response_type & ~0x80;
                if (m_mode.damage && type == damageEvent + XCB_DAMAGE_NOTIFY) {
                    pending = true;
                } else if (type == XCB_CONFIGURE_NOTIFY) {
                    const auto* e = reinterpret_cast<xcb_configure_notify_event_t*>(event);
                    // Moves and restacking raise this notice too; comparing sizes keeps them from
                    // costing a sample.
                    if (e->window == m_window && (e->width != m_geometry.width || e->height != m_geometry.height)) {
                        m_geometry.width = e->width;
                        m_geometry.height = e->height;
                        // A smaller window gives the larger segment back;
                        // the frame's pixmap is a new one.
                        m_core->releaseSegment();
                        m_core->forget(m_source);
                        pending = true;
                    } else if (e->window == m_frame && QSize(e->width, e->height) != m_frameSize) {
                        m_frameSize = QSize(e->width, e->height);
                        m_core->forget(m_source);
                        pending = true;
                    }
                } else if (type == XCB_REPARENT_NOTIFY) {
                    // A new frame (the window manager started or ended).
                    m_core->forget(m_source);
                    watchFrame();
                    pending = true;
                } else if (type == XCB_UNMAP_NOTIFY) {
                    mapped = false;
                } else if (type == XCB_MAP_NOTIFY) {
                    mapped = pending = true;
                } else if (type == XCB_DESTROY_NOTIFY) {
                    // Freed here because the return skips the free at the end of the loop body.
                    std::free(event);
                    stopped(WindowCaptureFailure::gone);
                    return;
                }
                std::free(event);
            }
            if (m_core->broken()) {
                stopped(WindowCaptureFailure::failed);
                return;
            }
            const double now = Platform::clock().monotonic();
            const double next = nextSampleTime(last, m_fps, pending, m_mode);
            if (mapped && now >= next) {
                // Taken before the read, so the interval runs from start to start and a slow read
                // does not stretch it.
                last = now;
                pending = false;
                // Emptied before the read, not after: a change that lands during the read then
                // raises a fresh notice, where a later subtract would wipe it out unseen.
                if (damage) xcb_damage_subtract(c, damage, XCB_NONE, XCB_NONE);
                if (!sample()) return;
                continue;
            }
            const double rest = segmentRestTime(last, m_core->segmentBytes() > 0);
            if (now >= rest) {
                m_core->releaseSegment();
                continue;
            }
            // An unmapped window may have a sample long overdue; leaving that deadline out keeps
            // the loop from waking every millisecond until the window is mapped.
            const double wakeAt = std::min(mapped ? next : std::numeric_limits<double>::infinity(), rest);
            int timeout = -1;
            // Rounded up, so 33.3 ms becomes 34: rounding down would wake the thread just short of
            // the deadline for an empty turn. Minus one sleeps without limit.
            if (std::isfinite(wakeAt)) timeout = std::max(1, int(std::ceil((wakeAt - now) * 1000)));
            pollfd fds[2] = {{xcb_get_file_descriptor(c), POLLIN, 0}, {m_wake, POLLIN, 0}};
            ::poll(fds, 2, timeout);
            if (fds[1].revents & POLLIN) {
                // Reading resets the counter; left unread, the descriptor would stay ready and
                // poll would return at once each time.
                std::uint64_t count = 0;
                [[maybe_unused]] auto n = ::read(m_wake, &count, sizeof count);
            }
        }
    }

    // Follows the frame around the window too: its resize makes a new pixmap.
    void watchFrame() {
        xcb_connection_t* c = m_core->connection();
        m_frame = m_core->topLevel(m_window);
        // A window that is its own top level already has its event mask from run().
        if (!m_frame || m_frame == m_window) return;
        const std::uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(c, m_frame, XCB_CW_EVENT_MASK, &events);
        // An unset size differs from any real one, so the new frame's first configure notice
        // counts as a resize, even if it only moved.
        m_frameSize = {};
    }

    // One picture to the sink; false when the stream ended.
    bool sample() {
        // Checked again for each sample, as configure notices may have changed the size since
        // open.
        if (const auto why = unstreamable(m_geometry.width, m_geometry.height, m_geometry.depth)) {
            qInfo("zephlet: watch.capture.failed: %s", qPrintable(*why));
            stopped(WindowCaptureFailure::failed);
            return false;
        }
        const double started = Platform::clock().monotonic();
        WindowPixels pixels = m_core->readWindow(m_source, QSize(m_geometry.width, m_geometry.height));
        pixels.readSeconds = Platform::clock().monotonic() - started;
        if (pixels.data) {
            m_onSample(pixels, Platform::clock().monotonic());
            return true;
        }
        // Resized or unmapped during the read: the notices that follow say
        // which; only a window that is gone ends the stream.
        const Geometry now = geometryOf(m_core->connection(), m_window);
        if (now.gone) {
            stopped(WindowCaptureFailure::gone);
            return false;
        }
        // The stream goes on without a picture. Pending is already cleared, so with DAMAGE the
        // next try waits for a notice, and without it for the next turn of the rate.
        return true;
    }

    std::unique_ptr<X11CaptureCore> m_core;
    const xcb_window_t m_window;
    // Initialized from m_window, so it has to stay declared after it.
    X11CaptureCore::WindowSource m_source{m_window, 0, 0, {}};
    xcb_window_t m_frame = 0;
    QSize m_frameSize;
    Geometry m_geometry;
    // Written by setRate on the caller's thread and read by the loop.
    std::atomic<double> m_fps;
    const SamplingMode m_mode;
    WindowCapture::OnSample m_onSample;
    WindowCapture::OnStopped m_onStopped;
    const int m_wake;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

} // namespace

X11WindowCapture::X11WindowCapture()
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral("zephlet.watch.snapshot"))),
      m_core(std::make_shared<X11CaptureCore>()) {}

X11WindowCapture::~X11WindowCapture() { stop(); }

// Ends snapshots; open streams belong to whoever holds them and run on. The destructor calls this
// again after an explicit stop.
void X11WindowCapture::stop() {
    if (m_queue) m_queue->stop();
}

// Blocks the caller for several round trips. Every early return drops the new connection with the
// core; on success the stream owns it.
WindowCapture::Opened X11WindowCapture::open(std::uint32_t window, double fps, OnSample onSample, OnStopped onStopped) {
    if (!qtXcbConnection()) return {nullptr, WindowCaptureFailure::unsupported};
    // Called for its side effect: it stores m_scale, which size() later divides by without
    // touching the screens.
    scale(window); // the scale is read here, on the main thread
    auto core = std::make_unique<X11CaptureCore>();
    if (!core->open(nullptr)) return {nullptr, WindowCaptureFailure::failed};
    const Geometry geometry = geometryOf(core->connection(), window);
    if (geometry.gone) return {nullptr, WindowCaptureFailure::gone};
    if (const auto why = unstreamable(geometry.width, geometry.height, geometry.depth)) {
        qInfo("zephlet: watch.capture.failed: %s", qPrintable(*why));
        return {nullptr, WindowCaptureFailure::failed};
    }
    if (core->hasComposite()) {
        const xcb_window_t top = core->topLevel(window);
        // The top-level window is redirected, which may be a window manager's frame around this
        // one, not the window itself.
        if (!top || !core->redirect(top)) return {nullptr, WindowCaptureFailure::gone};
    } else {
        sayOnce(noComposite, "no Composite: covered parts of a watched window cannot be read");
    }
    // Read before the core is moved into the stream below.
    SamplingMode mode{core->hasDamage(), core->hasShm()};
    if (!mode.damage) sayOnce(noDamage, "no DAMAGE: the watched window is sampled at its rate");
    if (!mode.shm) sayOnce(noShm, "no MIT-SHM: the watched window is read over the wire, once a second");
    // The thread starts inside this constructor, so the callbacks may run before open has
    // returned.
    auto stream = std::make_unique<X11WindowStream>(std::move(core), window, geometry, fps, mode, std::move(onSample),
                                                    std::move(onStopped));
    return {std::move(stream), std::nullopt};
}

// Every failure comes back as a null image, with no reason given.
Task<QImage> X11WindowCapture::snapshot(std::uint32_t window) {
    if (!qtXcbConnection()) co_return QImage();
    // The job holds its own share of the core, so the connection outlives this object if the job
    // does.
    std::shared_ptr<X11CaptureCore> core = m_core;
    auto work = [core, window]() -> QImage {
        if (!core->open(nullptr)) return {};
        const Geometry g = geometryOf(core->connection(), window);
        if (g.gone || unstreamable(g.width, g.height, g.depth)) return {};
        X11CaptureCore::WindowSource source{window, 0, 0, {}};
        const WindowPixels pixels = core->readWindow(source, QSize(g.width, g.height));
        QImage image;
        if (pixels.data) {
            // The rows are copied into an image of its own because the segment is released before
            // the job returns.
            image = QImage(g.width, g.height, QImage::Format_RGB32);
            copyOpaqueRows(pixels.data, pixels.stride, image, {}, image.size());
        }
        core->forget(source);
        // A snapshot is taken now and then (the picker's look at a
        // window): its segment is not kept for the rest of the run.
        core->releaseSegment();
        return image;
    };
    try {
        co_return co_await runOn(*m_queue, std::move(work));
    } catch (const std::exception&) {
        co_return QImage();
    }
}

double X11WindowCapture::scale(std::uint32_t) const {
    // X11 has one scale for the whole desktop: Qt's device pixel ratio.
    const QList<Screen> screens = Platform::screens().screens();
    // With no screen or a scale of zero, the last good value stays in use.
    if (!screens.isEmpty() && screens.first().scale > 0) m_scale = screens.first().scale;
    return m_scale;
}

// The lock lets one caller at a time use this connection. A missing window and a failed query both
// leave zeros and give no size. A window of 1600 by 900 pixels at scale 2 answers 800 by 450.
std::optional<QSizeF> X11WindowCapture::size(std::uint32_t window) const {
    std::lock_guard guard(m_sizeLock);
    if (!m_sizeCore.open(nullptr)) return std::nullopt;
    const Geometry g = geometryOf(m_sizeCore.connection(), window);
    if (g.width <= 0 || g.height <= 0) return std::nullopt;
    const double s = m_scale;
    return QSizeF(g.width / s, g.height / s);
}

} // namespace Platform::Linux
