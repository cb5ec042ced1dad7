/*
 * Paints a picture of the simulated desktop for a requested rectangle. capture() records the
 * request, settles on a scripted failure or calls compose(), and hands over the result after the
 * delay. compose() layers the background, the other applications' windows that have a painter, and
 * on request the program's own windows, converting global y-up frames to the image's y-down
 * points.
 */
#include "Platform/Sim/SimScreenCapture.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include "Platform/Sim/SimDesktop.h"

namespace Platform::Sim {

void SimScreenCapture::setWindowImage(quint32 window, QImage image) {
    // The image is stretched to whatever size the window has at the time of the capture.
    m_painters[window] = [image = std::move(image)](QPainter& painter, QSizeF size) {
        painter.drawImage(QRectF(QPointF(0, 0), size), image);
    };
}

namespace {

// Where a global rectangle (y up) lies in the capture's points, origin at
// the captured rectangle's top left, y down.
QRectF local(const QRectF& frame, const QRectF& captured) {
    // Captured y 100 and height 100 put the top edge at 200; a window at y 150, 30 high, has its
    // top at 180 and so lies 20 points down.
    return {frame.x() - captured.x(), (captured.y() + captured.height()) - (frame.y() + frame.height()),
            frame.width(), frame.height()};
}

} // namespace

CaptureResult SimScreenCapture::compose(const QRectF& rect, const Screen& screen, bool includingOurselves) const {
    if (!CaptureRules::find(m_desktop.screens(), screen)) return CaptureResult::failedWith(CaptureFailure::displayNotFound);
    const QSize size = CaptureRules::pixelSize(rect, screen.scale);
    if (size.isEmpty()) return CaptureResult::failedWith(CaptureFailure::failed, QStringLiteral("empty rectangle"));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(m_background);
    QPainter painter(&image);
    // From here on drawing is in points: at scale 2, point (10, 20) lands on pixel (20, 40).
    painter.scale(screen.scale, screen.scale);
    // Only what lies on this screen shows.
    painter.setClipRect(local(screen.frame, rect));
    const QList<WindowInfo> windows = m_desktop.otherWindows(); // front to back
    // Walks from back to front, so that nearer windows cover those behind them.
    for (auto it = windows.crbegin(); it != windows.crend(); ++it) {
        const auto found = m_painters.find(it->number);
        if (found == m_painters.end() || !it->onScreen) continue;
        const QRectF where = local(it->frame, rect);
        painter.save();
        painter.translate(where.topLeft());
        // Intersecting keeps the screen's clip in force; replacing it would let a window show
        // beyond the screen's edge. The restore below undoes both this clip and the shift before
        // the next window.
        painter.setClipRect(QRectF(QPointF(0, 0), where.size()), Qt::IntersectClip);
        found->second(painter, where.size());
        painter.restore();
    }
    // Drawn last, so the program's windows cover the others whatever their stacking.
    if (includingOurselves) {
        const QRectF mainQt = m_desktop.mainQtGeometry();
        const QList<QWindow*> ours = QGuiApplication::topLevelWindows();
        for (QWindow* window : ours) {
            if (!window->isVisible() || !window->screen()) continue;
            const QPixmap grabbed = window->screen()->grabWindow(window->winId());
            if (grabbed.isNull()) continue;
            const QRectF frame = Coordinates::fromQt(QRectF(window->geometry()), mainQt);
            painter.drawPixmap(local(frame, rect), grabbed, QRectF(grabbed.rect()));
        }
    }
    painter.end();
    return {image, std::nullopt, {}};
}

Task<CaptureResult> SimScreenCapture::capture(QRectF rect, Screen screen, bool includingOurselves) {
    m_requests.append({rect, screen, includingOurselves});
    // A standing failure takes precedence and leaves the one-time failure unused for a later
    // capture.
    std::optional<CaptureFailure> failure = m_failAlways ? m_failAlways : std::exchange(m_failOnce, std::nullopt);
    // The pixels are read as the capture is asked for (the delay stands for
    // the display server's answer coming back).
    CaptureResult result = failure ? CaptureResult::failedWith(*failure)
                                   : compose(rect, screen, includingOurselves);
    co_await sleepFor(m_delay);
    co_return result;
}

} // namespace Platform::Sim
