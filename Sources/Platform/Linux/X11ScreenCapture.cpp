#include "Platform/Linux/X11ScreenCapture.h"

#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <cstdlib>

#include <xcb/composite.h>
#include <xcb/xcb.h>

#include "Foundation/QueueTask.h"
#include "Platform/Linux/XcbSession.h"
#include "Platform/Platform.h"

namespace Platform::Linux {

namespace {

// `area` (root pixels) composed from the other windows, bottom to top.
// Sets `changed` when a window went away or the stack moved meanwhile.
QImage compose(X11CaptureCore& core, const QRect& area, bool* changed) {
    xcb_connection_t* c = core.connection();
    QImage canvas(area.size(), QImage::Format_RGB32);
    const QList<StackedWindow> windows = core.stack(area);
    const QList<WindowRead> plan = planComposition(windows, area);
    // Black only where no opaque window is drawn: filling the whole canvas
    // first costs as much as the reads.
    QRegion bare(QRect(QPoint(), area.size()));
    for (const WindowRead& r : plan)
        if (windows[r.index].opaque) bare -= r.part.translated(-area.topLeft());
    for (const QRect& r : bare)
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::fill_n(reinterpret_cast<std::uint32_t*>(canvas.scanLine(y)) + r.x(), r.width(), 0xff000000u);
    // Every window's pixmap is named and read before the first answer is
    // awaited: one round trip for the lot.
    QList<xcb_void_cookie_t> named;
    QList<X11CaptureCore::Part> parts;
    for (const WindowRead& r : plan) {
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        named.append(xcb_composite_name_window_pixmap_checked(c, r.window, pixmap));
        parts.append({pixmap, r.part.translated(-windows[r.index].frame.topLeft())});
    }
    const QList<WindowPixels> pixels = core.read(parts);
    for (qsizetype i = 0; i < plan.size(); ++i) {
        if (xcb_generic_error_t* error = xcb_request_check(c, named[i])) {
            std::free(error); // unmapped or gone since the walk
            *changed = true;
            continue;
        }
        xcb_free_pixmap(c, parts[i].drawable);
    }
    QPainter painter;
    for (qsizetype i = 0; i < plan.size(); ++i) {
        const WindowPixels& p = pixels[i];
        if (!p.data) {
            *changed = true;
            continue;
        }
        const QPoint at = plan[i].part.topLeft() - area.topLeft();
        if (windows[plan[i].index].opaque) {
            copyOpaqueRows(p.data, p.stride, canvas, at, {p.width, p.height});
            continue;
        }
        // 32-bit windows hold premultiplied ARGB, blended over what is beneath.
        if (!painter.isActive()) painter.begin(&canvas);
        painter.drawImage(at, QImage(p.data, p.width, p.height, p.stride, QImage::Format_ARGB32_Premultiplied));
    }
    if (painter.isActive()) painter.end();
    QList<xcb_window_t> before;
    for (const StackedWindow& w : windows)
        before.append(w.window);
    QList<xcb_window_t> now = core.children();
    now.removeIf([&](xcb_window_t w) { return !before.contains(w); });
    // Compared by hand: Qt's list comparison hands memcmp a null pointer
    // for two empty lists.
    if (now.size() != before.size() || !std::equal(now.cbegin(), now.cend(), before.cbegin())) *changed = true;
    return canvas;
}

// The largest segment kept between captures: a 2x text area is a few
// hundred thousand pixels.
constexpr std::size_t kKeptSegmentBytes = std::size_t(4) << 20;

} // namespace

QRect x11PixelRect(const QRectF& rect, const QRectF& mainQtGeometry, double scale) {
    const QRectF qt = Coordinates::toQt(rect, mainQtGeometry);
    const QSize size = CaptureRules::pixelSize(rect, scale);
    return {int(std::lround(qt.x() * scale)), int(std::lround(qt.y() * scale)), size.width(), size.height()};
}

X11ScreenCapture::X11ScreenCapture()
    : m_queue(std::make_unique<SerialQueue>(QStringLiteral("zephlet.capture"))),
      m_core(std::make_shared<X11CaptureCore>()) {}

X11ScreenCapture::~X11ScreenCapture() { stop(); }

void X11ScreenCapture::stop() {
    if (m_queue) m_queue->stop();
}

Task<CaptureResult> X11ScreenCapture::capture(QRectF rect, Screen screen, bool includingOurselves) {
    // Read on the main thread: the screens (QScreen is not thread-safe).
    if (!qtXcbConnection()) co_return CaptureResult::failedWith(CaptureFailure::unsupported, QStringLiteral("no X11"));
    const std::optional<Screen> found = CaptureRules::find(Platform::screens().screens(), screen);
    if (!found) co_return CaptureResult::failedWith(CaptureFailure::displayNotFound);
    const QRectF onScreen = rect.intersected(found->frame);
    if (onScreen.isEmpty() || CaptureRules::pixelSize(rect, found->scale).isEmpty())
        co_return CaptureResult::failedWith(CaptureFailure::failed, QStringLiteral("empty rectangle"));
    const QRect area = x11PixelRect(rect, Platform::screens().mainQtGeometry(), found->scale);
    std::shared_ptr<X11CaptureCore> core = m_core;
    auto work = [core, area, includingOurselves]() -> CaptureResult {
        QString why;
        if (!core->open(&why)) return CaptureResult::failedWith(CaptureFailure::failed, why);
        if (includingOurselves) {
            // The root can only be read where it is; the rest stays black.
            const QRect inside = area.intersected(QRect(QPoint(), core->rootSize()));
            QImage image(area.size(), QImage::Format_RGB32);
            image.fill(Qt::black);
            const QList<WindowPixels> read = core->read({{core->root(), inside}});
            if (inside.isEmpty() || !read.first().data)
                return CaptureResult::failedWith(CaptureFailure::failed, QStringLiteral("root image"));
            copyOpaqueRows(read.first().data, read.first().stride, image, inside.topLeft() - area.topLeft(),
                           inside.size());
            return {image, std::nullopt, {}};
        }
        if (!core->redirectAll(&why)) return CaptureResult::failedWith(CaptureFailure::failed, why);
        for (int attempt = 0;; ++attempt) {
            bool changed = false;
            QImage image = compose(*core, area, &changed);
            if (core->broken()) {
                core->close();
                return CaptureResult::failedWith(CaptureFailure::failed, QStringLiteral("X connection broke"));
            }
            // Taken once more when the stack changed under it.
            if (!changed || attempt == 1) return {image, std::nullopt, {}};
        }
    };
    // A large capture (up to the whole screen) is a single read now and
    // then: its segment is given back once the picture is copied out, not
    // held for the rest of the run. A small one is kept: a polled text area
    // reads every few tens of milliseconds, and a fresh segment (made,
    // attached, its pages faulted in on both sides) costs several times the
    // read itself.
    auto once = [core, work = std::move(work)]() -> CaptureResult {
        CaptureResult result = work();
        if (core->segmentBytes() > kKeptSegmentBytes) core->releaseSegment();
        return result;
    };
    try {
        co_return co_await runOn(*m_queue, std::move(once));
    } catch (const std::exception& e) {
        co_return CaptureResult::failedWith(CaptureFailure::failed, QString::fromUtf8(e.what()));
    }
}

} // namespace Platform::Linux
