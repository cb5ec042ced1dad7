#pragma once

#include <QList>
#include <QRect>

#include <memory>

#include "Foundation/SerialQueue.h"
#include "Platform/Linux/X11CaptureCore.h"
#include "Platform/ScreenCapture.h"

namespace Platform::Linux {

// Screenshots on X11. The root window's own picture holds this program's
// override-redirect windows (the selection overlay), so a capture without
// them is composed from the other windows: on first use the root's
// children are redirected with Composite (automatic redirection, kept for
// the run, which costs the server a pixmap per top-level window, as any
// compositing manager does), and a capture walks the viewable top-level
// windows bottom to top, skips those of this process (owner by
// X-Resource, also a window manager's frame around one of ours), and reads
// the part of each window's pixmap that meets the rectangle (only where no
// opaque window above hides it, all reads at once through the core's
// shared memory). A window that
// goes away meanwhile is skipped; when the stack changed under the capture
// it is taken once more. `includingOurselves` reads the root.
//
// The work runs on the serial queue "zephlet.capture" with a connection of
// its own; screens and scales are read on the main thread before it leaves.
// Without X11 every capture answers `unsupported`.
class X11ScreenCapture final : public ScreenCapture {
public:
    X11ScreenCapture();
    ~X11ScreenCapture() override;
    X11ScreenCapture(const X11ScreenCapture&) = delete;
    X11ScreenCapture& operator=(const X11ScreenCapture&) = delete;

    Task<CaptureResult> capture(QRectF rect, Screen screen, bool includingOurselves) override;

    // Ends the queue (the program is going).
    void stop();

private:
    std::unique_ptr<SerialQueue> m_queue;
    std::shared_ptr<X11CaptureCore> m_core; // used on the queue only
};

// The pixel rectangle (X11 root coordinates) of a global rectangle whose
// main screen lies at `mainQtGeometry` in Qt's coordinates, at `scale`
// device pixels per point (Qt's points times the scale are X11 pixels).
QRect x11PixelRect(const QRectF& rect, const QRectF& mainQtGeometry, double scale);

} // namespace Platform::Linux
