#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include <xcb/xcb.h>

#include "Platform/WindowCapture.h"

namespace Platform::Linux {

// One top-level window of a composition, bottom to top.
struct StackedWindow {
    std::uint32_t window = 0;
    QRect frame;         // root pixels, border included (what its pixmap holds)
    bool opaque = true;  // depth 24: hides what lies beneath it
    bool ours = false;   // this program's: left out
};

// One read of a composition: the part of the window's frame (root pixels)
// whose pixels are needed.
struct WindowRead {
    std::uint32_t window = 0;
    QRect part;
    int index = 0; // in the stack the plan was made from
};

// Which windows a composition of `area` reads, bottom to top: this
// program's windows are left out, a window hidden under opaque windows
// above it is not read at all, and the others only over the bounding
// rectangle of their visible part. Reading is the server's costly work, so
// ten stacked windows cost little more than one.
QList<WindowRead> planComposition(const QList<StackedWindow>& stack, const QRect& area);

// Copies rows of B, G, R, x pixels into `target` (Format_RGB32) at `at`,
// with the unused byte made opaque: the server leaves it undefined.
void copyOpaqueRows(const std::uint8_t* source, qsizetype sourceStride, QImage& target, QPoint at, QSize size);

// The capture core every X11 picture comes through (the screenshot without
// our windows and the watch's window frames): a connection of its own,
// Composite redirection, reads through one MIT-SHM segment that is kept
// and reused (GetImage over the wire costs hundreds of milliseconds for a
// large area; shared memory well under one), with GetImage as the fallback
// where the server cannot reach our memory. Not thread-safe: one thread
// uses it at a time.
class X11CaptureCore {
public:
    X11CaptureCore() = default;
    ~X11CaptureCore();
    X11CaptureCore(const X11CaptureCore&) = delete;
    X11CaptureCore& operator=(const X11CaptureCore&) = delete;

    // Connects (again after the connection broke); false without a server.
    bool open(QString* why);
    void close();
    bool broken() const;
    xcb_connection_t* connection() const { return m_c; }
    xcb_window_t root() const { return m_root; }
    QSize rootSize() const { return m_rootSize; }

    bool hasComposite() const;
    bool hasDamage() const;
    bool hasShm();

    // Redirects the root's children once (automatic: the server still draws
    // the screen, and each top-level window keeps its own pixmap, also
    // where other windows cover it).
    bool redirectAll(QString* why);
    // Redirects one top-level window (automatic); false when it is gone.
    bool redirect(xcb_window_t topLevel);
    // The child of the root that holds `window` (the window manager's
    // frame, or the window itself); 0 when it is gone.
    xcb_window_t topLevel(xcb_window_t window);

    // The root's children bottom to top that are viewable, input-output and
    // meet `area`, with whether each is this process's (cached per window:
    // its owner never changes).
    QList<StackedWindow> stack(const QRect& area);
    // The root's children in stacking order (one round trip).
    QList<xcb_window_t> children();

    // Reads the parts (drawable pixels) of several drawables at once: all
    // requests go out before the first answer is awaited. Each answer
    // points into the kept segment (or a heap buffer without MIT-SHM) and
    // stays valid until the next read; a drawable that could not be read
    // answers a null view.
    struct Part {
        xcb_drawable_t drawable = 0;
        QRect area;
    };
    QList<WindowPixels> read(const QList<Part>& parts);

    // Where one window's pixels come from: the named pixmap of its
    // redirected top-level, at the window's place in it. The window itself
    // cannot be read where it lies off the screen (the server answers
    // BadMatch), its pixmap always can. Named again after a resize (the
    // server makes a new pixmap then).
    struct WindowSource {
        xcb_window_t window = 0;
        xcb_window_t top = 0;
        std::uint32_t pixmap = 0;
        QPoint offset;
    };
    // The window's pixels (`size` from its top-left corner), from its
    // pixmap, else (no Composite) from the window as shown; a null view
    // when it cannot be read (gone, unmapped, another depth).
    WindowPixels readWindow(WindowSource& source, QSize size);
    void forget(WindowSource& source);

    // Gives the kept segment back (for an idle stretch or a smaller window).
    void releaseSegment();
    std::size_t segmentBytes() const { return m_segmentBytes; }

private:
    bool ensureSegment(std::size_t bytes);
    bool name(WindowSource& source);
    QList<WindowPixels> readOverWire(const QList<Part>& parts);
    void markOwners(QList<StackedWindow>& windows);

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    QSize m_rootSize;
    bool m_redirectedAll = false;
    std::optional<bool> m_shm;
    qint32 m_ownPid = 0;
    QHash<xcb_window_t, bool> m_owners;

    int m_segmentId = -1;
    void* m_memory = nullptr;
    std::size_t m_segmentBytes = 0;
    std::uint32_t m_segment = 0; // the server's name for it
    std::vector<std::uint8_t> m_wire; // the fallback's pixels
};

} // namespace Platform::Linux
