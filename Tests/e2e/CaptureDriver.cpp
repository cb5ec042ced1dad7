// Drives the real X11 capture services (the screenshot without our windows
// and the watch's window stream) against windows of another process in
// known colours, on a private X server with a window manager. Prints one
// line per check ("ok NAME ..." or "FAILED NAME ...") and the measured
// figures ("figure NAME ms"); ends 0 only when every check passed.
// Usage: zephlet_capture_driver [bare|depth16]
//   bare: the server offers no DAMAGE, MIT-SHM or Composite;
//   depth16: the desktop's pixels are 16 bits.
#include <QFile>
#include <QGuiApplication>
#include <QThread>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "DriverChecks.h"
#include "Platform/Linux/X11CaptureCore.h"
#include "Platform/Linux/X11WindowCapture.h"
#include "Platform/Platform.h"

using namespace Platform;

namespace {

using DriverChecks::check;
using DriverChecks::figure;
using DriverChecks::now;
using DriverChecks::waitFor;


QString hex(QRgb c) { return QString::number(c & 0xffffff, 16); }

// System V shared-memory segments this process has attached (the capture's).
int sharedSegments() {
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return -1;
    return int(maps.readAll().count("/SYSV"));
}

// Windows of another process (so the screenshot keeps them), steered by
// one-byte commands over a pipe:
//   'c' recolours the watched window, 'o' maps a window over its right
//   half, 'O' over all of it, 'h' unmaps the cover, 'r' resizes the watched
//   window, 'R' resizes it 400 times, 2 ms apart, between 420 x 260 and
//   460 x 300 (ending at 420 x 260), 'd' destroys it.
// At start: a red override-redirect window at (100, 100) 400 x 300 and the
// watched window (managed, "capture-target", blue, 300 x 200).
constexpr std::uint32_t kRed = 0xff0000, kBlue = 0x0000ff, kYellow = 0xffff00, kGreen = 0x00ff00, kGrey = 0x808080;

// A window in one colour, mapped; override-redirect ones lie exactly where
// they are put, the others are placed and framed by the window manager.
xcb_window_t createWindow(xcb_connection_t* c, int x, int y, int w, int h, std::uint32_t colour, bool bypass) {
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t id = xcb_generate_id(c);
    const std::uint32_t values[] = {colour, bypass ? 1u : 0u};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, int16_t(x), int16_t(y), uint16_t(w), uint16_t(h), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                      values);
    return id;
}

struct Other {
    pid_t pid = 0;
    int commands = -1;
    // A byte back for each command once the server has carried it out.
    int acks = -1;
    xcb_window_t watched = 0;
};

Other startOther() {
    int toChild[2], fromChild[2];
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) return {};
    const pid_t child = fork();
    if (child != 0) {
        close(toChild[0]);
        close(fromChild[1]);
        xcb_window_t watched = 0;
        if (read(fromChild[0], &watched, sizeof watched) != sizeof watched) watched = 0;
        return {child, toChild[1], fromChild[0], watched};
    }
    close(toChild[1]);
    close(fromChild[0]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    auto make = [c](int x, int y, int w, int h, std::uint32_t colour, bool bypass) {
        return createWindow(c, x, y, w, h, colour, bypass);
    };
    const xcb_window_t red = make(100, 100, 400, 300, kRed, true);
    xcb_map_window(c, red);
    const xcb_window_t watched = make(600, 300, 300, 200, kBlue, false);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, watched, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 14, "capture-target");
    xcb_map_window(c, watched);
    xcb_flush(c);
    // Told once the window manager has put it on screen: on a loaded
    // machine that takes a while, and a stream opened before it samples
    // nothing until then.
    for (int tries = 0; tries < 1500; ++tries) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, watched), nullptr);
        const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
        free(a);
        if (viewable) break;
        usleep(20000);
    }
    if (write(fromChild[1], &watched, sizeof watched) != sizeof watched) _exit(1);
    xcb_window_t cover = 0;
    char command = 0;
    while (read(toChild[0], &command, 1) == 1) {
        xcb_translate_coordinates_reply_t* at =
            xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, watched, screen->root, 0, 0), nullptr);
        const int x = at ? at->dst_x : 0, y = at ? at->dst_y : 0;
        free(at);
        if (command == 'c') {
            const std::uint32_t colour = kYellow;
            xcb_change_window_attributes(c, watched, XCB_CW_BACK_PIXEL, &colour);
            xcb_clear_area(c, 0, watched, 0, 0, 0, 0);
        } else if (command == 'o' || command == 'O') {
            if (cover) xcb_destroy_window(c, cover);
            cover = command == 'o' ? make(x + 150, y - 20, 400, 300, kGrey, true) : make(x - 20, y - 20, 400, 300, kGrey, true);
            xcb_map_window(c, cover);
        } else if (command == 'h') {
            if (cover) xcb_unmap_window(c, cover);
        } else if (command == 'r') {
            const std::uint32_t size[] = {420, 260};
            xcb_configure_window(c, watched, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
        } else if (command == 'R') {
            for (int i = 1; i <= 400; ++i) {
                const std::uint32_t size[] = {i % 2 ? 460u : 420u, i % 2 ? 300u : 260u};
                xcb_configure_window(c, watched, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
                xcb_flush(c);
                usleep(2000);
            }
        } else if (command == 'd') {
            xcb_destroy_window(c, watched);
        }
        // Acknowledged once the server has done it all, so the driver times
        // the capture from there and not this process's turn on a busy
        // machine.
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        if (write(fromChild[1], &command, 1) != 1) _exit(1);
    }
    _exit(0);
}

// Sends a command and waits (at most 60 s) until it is carried out.
void send(const Other& other, char command) {
    bool done = write(other.commands, &command, 1) == 1;
    pollfd ack{other.acks, POLLIN, 0};
    char back = 0;
    done = done && poll(&ack, 1, 60000) == 1 && read(other.acks, &back, 1) == 1 && back == command;
    if (!done) check(false, "command", QString(QLatin1Char(command)));
}

std::optional<CaptureResult> takeNow(QRectF rect, bool includingOurselves) {
    std::optional<CaptureResult> out;
    detach([](QRectF r, bool ours, std::optional<CaptureResult>* into) -> Task<void> {
        *into = co_await Platform::screenCapture().capture(r, Platform::screens().screens().first(), ours);
    }(rect, includingOurselves, &out));
    waitFor([&] { return out.has_value(); }, 10);
    return out;
}

// A global rectangle (points, y up) of X pixels on the main screen (scale 1).
QRectF global(int x, int y, int w, int h) {
    const double height = Platform::screens().mainQtGeometry().height();
    return {double(x), height - y - h, double(w), double(h)};
}

void screenCapture(xcb_connection_t* c) {
    // Our own override-redirect window, green, over the middle of the red one.
    const xcb_window_t ours = createWindow(c, 200, 150, 200, 100, kGreen, true);
    xcb_map_window(c, ours);
    xcb_flush(c);
    QThread::msleep(200);
    const auto without = takeNow(global(100, 100, 400, 300), false);
    check(without && without->ok() && without->image.size() == QSize(400, 300), "screen.size",
          without ? QStringLiteral("%1x%2").arg(without->image.width()).arg(without->image.height()) : QString());
    if (without && without->ok()) {
        const QRgb under = without->image.pixel(200, 100), beside = without->image.pixel(10, 10);
        check((under & 0xffffff) == kRed && (beside & 0xffffff) == kRed, "screen.withoutOurWindow",
              QStringLiteral("under=%1 beside=%2").arg(hex(under), hex(beside)));
    }
    const auto with = takeNow(global(100, 100, 400, 300), true);
    check(with && with->ok() && (with->image.pixel(200, 100) & 0xffffff) == kGreen, "screen.includingOurselves",
          with && with->ok() ? hex(with->image.pixel(200, 100)) : QString());
    // More than the screen: the part beyond it is black, no failure.
    const auto beyond = takeNow(global(1180, 700, 200, 200), false);
    check(beyond && beyond->ok(), "screen.beyondTheScreen", beyond ? beyond->detail : QStringLiteral("no answer"));
    xcb_destroy_window(c, ours);
    xcb_flush(c);
}

// What the stream handed over, written on its thread.
struct Seen {
    std::mutex lock;
    int samples = 0;
    QSize size;
    QRgb left = 0, right = 0;
    double lastTime = 0;
    std::optional<WindowCaptureFailure> stopped;

    // A sample: its size and the colours a quarter in from each side,
    // half way down.
    void take(const WindowPixels& p) {
        std::lock_guard guard(lock);
        ++samples;
        size = {p.width, p.height};
        const auto* row = reinterpret_cast<const std::uint32_t*>(p.data + (p.height / 2) * p.stride);
        left = row[p.width / 4] & 0xffffff;
        right = row[p.width * 3 / 4] & 0xffffff;
        lastTime = now();
    }
    void stop(WindowCaptureFailure f) {
        std::lock_guard guard(lock);
        stopped = f;
    }
    template <typename F>
    auto read(F f) {
        std::lock_guard guard(lock);
        return f(*this);
    }
};

void windowStream(const Other& other) {
    WindowCapture& capture = Platform::windowCapture();
    Seen seen;
    auto onSample = [&seen](const WindowPixels& p, double) { seen.take(p); };
    auto onStopped = [&seen](WindowCaptureFailure f) { seen.stop(f); };
    auto read = [&](auto f) { return seen.read(f); };
    const int segmentsBefore = sharedSegments(); // the screenshot may keep a small one
    const double opened = now();
    WindowCapture::Opened stream = capture.open(other.watched, 4, onSample, onStopped);
    check(stream.stream != nullptr, "window.open");
    if (!stream.stream) return;
    check(waitFor([&] { return read([](Seen& s) { return s.samples > 0; }); }, 5), "window.firstSample");
    figure("window.firstSample", read([](Seen& s) { return s.lastTime; }) - opened);
    check(sharedSegments() == segmentsBefore + 1, "window.segmentHeld", QString::number(sharedSegments()));
    check(read([](Seen& s) { return s.left == kBlue && s.right == kBlue && s.size == QSize(300, 200); }),
          "window.colours", read([](Seen& s) { return hex(s.left) + QLatin1Char(' ') + hex(s.right); }));
    const auto size = capture.size(other.watched);
    check(size && *size == QSizeF(300, 200), "window.size");

    // The window's first frames (its map and expose, the frame the window
    // manager draws) may still arrive on a loaded machine: wait until half
    // a second passes without a sample, then nothing drawn for two seconds
    // gives no sample at all.
    for (int settled = read([](Seen& s) { return s.samples; }), tries = 0; tries < 10; ++tries) {
        waitFor([] { return false; }, 0.5);
        const int count = read([](Seen& s) { return s.samples; });
        if (count == settled) break;
        settled = count;
    }
    const int before = read([](Seen& s) { return s.samples; });
    waitFor([] { return false; }, 2);
    check(read([](Seen& s) { return s.samples; }) == before, "window.stillWindowNoSamples",
          QString::number(read([](Seen& s) { return s.samples; }) - before));

    // Nothing to sample for a while: the stream gives its shared memory
    // back (the change below is read all the same, into a new segment).
    const double still = now();
    const bool rested =
        waitFor([&] { return sharedSegments() == segmentsBefore; }, Linux::kSegmentRestSeconds + 20);
    check(rested, "window.segmentGivenBackAtRest", QStringLiteral("%1 segments").arg(sharedSegments()));
    if (rested) figure("window.stillToSegmentGone", now() - still);

    // A cover over the right half, then a change under it: the picture is
    // the window's own, the covered half included.
    send(other, 'o');
    waitFor([] { return false; }, 0.5);
    const int beforeChange = read([](Seen& s) { return s.samples; });
    const double changed = now();
    send(other, 'c');
    const bool gotChange = waitFor(
        [&] { return read([&](Seen& s) { return s.samples > beforeChange && s.left == kYellow; }); }, 5);
    check(gotChange, "window.changeArrives");
    if (gotChange) figure("window.changeToSample", read([](Seen& s) { return s.lastTime; }) - changed);
    check(read([](Seen& s) { return s.right == kYellow; }), "window.coveredHalfIsTheWindows",
          hex(read([](Seen& s) { return s.right; })));
    send(other, 'O');
    waitFor([] { return false; }, 0.5);
    check(read([](Seen& s) { return s.left == kYellow && s.right == kYellow; }), "window.whollyCovered");
    send(other, 'h');

    // A resize: frames of the new size.
    send(other, 'r');
    const bool resized = waitFor([&] { return read([](Seen& s) { return s.size == QSize(420, 260); }); }, 5);
    check(resized, "window.resized",
          read([](Seen& s) { return QStringLiteral("%1x%2").arg(s.size.width()).arg(s.size.height()); }));

    // Resized all the time while sampled as fast as it goes, so most
    // reads meet a resize: every sample has one of the window's sizes, the
    // stream goes on and ends at the last size.
    std::vector<QSize> sizes;
    std::mutex sizesLock;
    {
        WindowCapture::Opened fast = capture.open(
            other.watched, 200,
            [&](const WindowPixels& p, double) {
                std::lock_guard guard(sizesLock);
                sizes.push_back({p.width, p.height});
            },
            onStopped);
        check(fast.stream != nullptr, "bad.resizeDuringSample.open");
        waitFor([&] {
            std::lock_guard guard(sizesLock);
            return !sizes.empty();
        }, 5);
        send(other, 'R');
        // The resizing lasts 0.8 s or more; it is over once half a second
        // passes without a sample, and then the last size is there.
        auto count = [&] {
            std::lock_guard guard(sizesLock);
            return sizes.size();
        };
        waitFor([&] { return count() > 3; }, 20);
        for (std::size_t seen = count(), tries = 0; tries < 60; ++tries) {
            waitFor([] { return false; }, 0.5);
            if (count() == seen) break;
            seen = count();
        }
        const bool settled = [&] {
            std::lock_guard guard(sizesLock);
            return sizes.size() > 1 && sizes.back() == QSize(420, 260);
        }();
        fast.stream.reset();
        std::lock_guard guard(sizesLock);
        const bool known = std::all_of(sizes.begin(), sizes.end(), [](QSize z) {
            return z == QSize(420, 260) || z == QSize(460, 300);
        });
        check(settled && known && !read([](Seen& s) { return s.stopped.has_value(); }), "bad.resizeDuringSample",
              QStringLiteral("%1 samples, last %2x%3").arg(sizes.size()).arg(sizes.back().width()).arg(sizes.back().height()));
    }

    // Rate changes are taken.
    check(stream.stream->setRate(2), "window.rate");

    // Destroyed: the stream ends as gone, once.
    send(other, 'd');
    check(waitFor([&] { return read([](Seen& s) { return s.stopped.has_value(); }); }, 5) &&
              read([](Seen& s) { return *s.stopped == WindowCaptureFailure::gone; }),
          "window.destroyedIsGone");
    stream.stream.reset();

    // A window that does not exist cannot be opened.
    const WindowCapture::Opened missing = capture.open(0x7fffff0, 4, onSample, onStopped);
    check(!missing.stream && missing.failure == WindowCaptureFailure::gone, "window.missingIsGone");
}

// Windows no stream can read, or hardly: each ends in a sample or a
// failure, never a crash or a stream that neither samples nor stops. A
// window under another client's manual redirect is read all the same (its
// pixmap exists); a 1 x 1 window gives 1 x 1 samples; a window wider than
// 8192 pixels and one without pixels (input only) are refused.
void badWindows(xcb_connection_t* c) {
    WindowCapture& capture = Platform::windowCapture();
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    struct Case {
        const char* name;
        int width, height;
        bool inputOnly, redirectedElsewhere, opens;
    };
    const Case cases[] = {
        {"bad.onePixel", 1, 1, false, false, true},
        {"bad.othersManualRedirect", 200, 100, false, true, true},
        {"bad.wide20000", 20000, 40, false, false, false},
        {"bad.inputOnly", 200, 100, true, false, false},
    };
    for (const Case& k : cases) {
        const xcb_window_t id = xcb_generate_id(c);
        const std::uint32_t values[] = {kGreen, 1u};
        if (k.inputOnly) {
            const std::uint32_t bypass = 1;
            xcb_create_window(c, 0, id, screen->root, 50, 50, uint16_t(k.width), uint16_t(k.height), 0,
                              XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_OVERRIDE_REDIRECT, &bypass);
        } else {
            xcb_create_window(c, XCB_COPY_FROM_PARENT, id, screen->root, 50, 50, uint16_t(k.width), uint16_t(k.height),
                              0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                              XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        }
        xcb_map_window(c, id);
        // Another compositor's manual redirect: ours is then refused.
        if (k.redirectedElsewhere) xcb_composite_redirect_window(c, id, XCB_COMPOSITE_REDIRECT_MANUAL);
        free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); // all done by the server
        Seen seen;
        auto onSample = [&seen](const WindowPixels& p, double) {
            std::lock_guard guard(seen.lock);
            ++seen.samples;
            seen.size = {p.width, p.height};
        };
        auto onStopped = [&seen](WindowCaptureFailure f) {
            std::lock_guard guard(seen.lock);
            seen.stopped = f;
        };
        auto read = [&](auto f) {
            std::lock_guard guard(seen.lock);
            return f(seen);
        };
        WindowCapture::Opened opened = capture.open(id, 4, onSample, onStopped);
        QString detail = opened.stream ? QStringLiteral("stream") : QStringLiteral("failure %1").arg(int(opened.failure.value_or(WindowCaptureFailure::gone)));
        bool ok = bool(opened.stream) == k.opens;
        if (opened.stream) {
            // A first look is always taken; damage brings the rest.
            const bool ended = waitFor([&] { return read([](Seen& s) { return s.samples > 0 || s.stopped.has_value(); }); }, 5);
            ok = ok && ended && read([&](Seen& s) { return s.size == QSize(k.width, k.height); });
            detail += read([](Seen& s) { return QStringLiteral(" %1 samples %2x%3").arg(s.samples).arg(s.size.width()).arg(s.size.height()); });
            opened.stream.reset();
        } else {
            ok = ok && opened.failure == WindowCaptureFailure::failed;
        }
        check(ok, k.name, detail);
        xcb_destroy_window(c, id);
        xcb_flush(c);
    }
}

// A server without DAMAGE, MIT-SHM and Composite: the stream still
// samples, by polling, over the wire and at most once a second, and sees
// changes, resizes and the end of the window. (The log says each fallback
// once a run, which the script checks.)
void withoutExtensions(const Other& other) {
    WindowCapture& capture = Platform::windowCapture();
    Seen seen;
    auto onSample = [&seen](const WindowPixels& p, double) { seen.take(p); };
    auto onStopped = [&seen](WindowCaptureFailure f) { seen.stop(f); };
    auto read = [&](auto f) { return seen.read(f); };
    WindowCapture::Opened stream = capture.open(other.watched, 4, onSample, onStopped);
    check(stream.stream != nullptr, "bare.open",
          stream.failure ? QStringLiteral("failure %1").arg(int(*stream.failure)) : QString());
    if (!stream.stream) return;
    const bool first = waitFor([&] { return read([](Seen& s) { return s.samples > 0; }); }, 5);
    check(first && read([](Seen& s) { return s.left == kBlue && s.right == kBlue && s.size == QSize(300, 200); }),
          "bare.colours", read([](Seen& s) { return hex(s.left) + QLatin1Char(' ') + hex(s.right); }));
    // Nothing tells the stream of changes: it polls, over the wire, so at
    // most once a second (4 a second asked). A late wake-up may make it 5 in
    // 4 s; 8 would be the asked rate.
    const int before = read([](Seen& s) { return s.samples; });
    waitFor([] { return false; }, 4);
    const int polled = read([](Seen& s) { return s.samples; }) - before;
    check(polled >= 2 && polled <= 5, "bare.pollsOnceASecond", QStringLiteral("%1 samples in 4 s").arg(polled));
    const double changed = now();
    send(other, 'c');
    check(waitFor([&] { return read([](Seen& s) { return s.left == kYellow; }); }, 5), "bare.changeArrives");
    figure("bare.changeToSample", read([](Seen& s) { return s.lastTime; }) - changed);
    send(other, 'r');
    const bool resized = waitFor([&] { return read([](Seen& s) { return s.size == QSize(420, 260); }); }, 5);
    check(resized, "bare.resized",
          read([](Seen& s) { return QStringLiteral("%1x%2").arg(s.size.width()).arg(s.size.height()); }));
    // A second stream says no fallback again (the script counts the lines).
    {
        WindowCapture::Opened second = capture.open(
            other.watched, 4, [](const WindowPixels&, double) {}, [](WindowCaptureFailure) {});
        check(second.stream != nullptr, "bare.secondStream");
    }
    send(other, 'd');
    check(waitFor([&] { return read([](Seen& s) { return s.stopped.has_value(); }); }, 5) &&
              read([](Seen& s) { return *s.stopped == WindowCaptureFailure::gone; }),
          "bare.destroyedIsGone");
}

// A 16-bit desktop: its windows' pixels are not the stream's B, G, R, x
// bytes, so a stream is refused as failed (the log says why) and a
// snapshot is empty, while the window's size is still known.
void shallowDesktop(const Other& other) {
    WindowCapture& capture = Platform::windowCapture();
    bool sampled = false, stopped = false;
    WindowCapture::Opened opened = capture.open(
        other.watched, 4, [&sampled](const WindowPixels&, double) { sampled = true; },
        [&stopped](WindowCaptureFailure) { stopped = true; });
    check(!opened.stream && opened.failure == WindowCaptureFailure::failed, "depth16.refused",
          opened.stream ? QStringLiteral("opened") : QString());
    std::optional<QImage> snapshot;
    detach([](std::uint32_t window, std::optional<QImage>* into) -> Task<void> {
        *into = co_await Platform::windowCapture().snapshot(window);
    }(other.watched, &snapshot));
    check(waitFor([&] { return snapshot.has_value(); }, 10) && snapshot->isNull(), "depth16.noSnapshot");
    const auto size = capture.size(other.watched);
    check(size && *size == QSizeF(300, 200), "depth16.size");
    check(!sampled && !stopped, "depth16.noCallbacks");
}

// The read of a whole 1920 x 1080 window through shared memory (a window
// larger than the screen still has all its pixels when redirected).
void readCost(xcb_connection_t* c) {
    const xcb_window_t big = createWindow(c, 0, 0, 1920, 1080, kBlue, true);
    xcb_map_window(c, big);
    xcb_flush(c);
    Platform::Linux::X11CaptureCore core;
    check(core.open(nullptr) && core.redirect(big), "cost.redirect");
    QThread::msleep(100);
    Platform::Linux::X11CaptureCore::WindowSource source{big, 0, 0, {}};
    core.readWindow(source, {1920, 1080}); // the segment and the pixmap are made once
    std::vector<double> times;
    for (int i = 0; i < 30; ++i) {
        const double start = now();
        const auto read = core.readWindow(source, {1920, 1080});
        times.push_back(now() - start);
        if (!read.data) {
            check(false, "cost.read");
            break;
        }
    }
    std::sort(times.begin(), times.end());
    if (times.size() == 30) figure("window.read1920x1080.median", times[times.size() / 2]);
    xcb_destroy_window(c, big);
    xcb_flush(c);
}

} // namespace

int main(int argc, char** argv) {
    QGuiApplication application(argc, argv);
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        std::printf("not on X11\n");
        return 77;
    }
    Services::install(makeDefaultServices());
    const Other other = startOther();
    check(other.pid > 0 && other.watched != 0, "other.started");
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QThread::msleep(300);
    const QString mode = argc > 1 ? QString::fromUtf8(argv[1]) : QString();
    if (mode == QLatin1String("bare")) {
        withoutExtensions(other);
    } else if (mode == QLatin1String("depth16")) {
        shallowDesktop(other);
    } else {
        screenCapture(c);
        windowStream(other);
        badWindows(c);
        readCost(c);
    }
    close(other.commands);
    waitpid(other.pid, nullptr, 0);
    xcb_disconnect(c);
    Platform::Services::shared().endBackgroundWork();
    return DriverChecks::finish();
}
