#include "Zephlet/Screen/PinWindow.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <cmath>

#include "Platform/Platform.h"
#include "Platform/Screens.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Screen/CaptureOutput.h"

namespace {

QList<QPointer<PinWindow>>& openPins() {
    static QList<QPointer<PinWindow>> pins;
    return pins;
}

// The screen the pin is on, for the zoom's cap: the one holding most of
// it, else the main screen.
std::optional<Platform::Screen> screenOf(const QRectF& global) {
    const QList<Platform::Screen> screens = Platform::screens().screens();
    std::optional<Platform::Screen> best;
    double bestArea = -1;
    for (const Platform::Screen& s : screens) {
        const QRectF overlap = s.frame.intersected(global);
        const double area = overlap.width() * overlap.height();
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best;
}

QPointF pointer() { return Platform::screens().pointerLocation(); }

// How far the pointer goes with the button held before a press is a drag:
// a click that wobbles a little takes the keyboard and stays a click.
constexpr double dragThreshold = 3;

} // namespace

const QList<QPointer<PinWindow>>& PinWindow::pinned() {
    QList<QPointer<PinWindow>>& pins = openPins();
    pins.removeAll(QPointer<PinWindow>());
    return pins;
}

PinWindow* PinWindow::pin(const QImage& image, QSizeF imageSize, QRectF global) {
    auto* window = new PinWindow(image, imageSize, global);
    openPins().removeAll(QPointer<PinWindow>());
    openPins().append(window);
    window->show();
    Log::event(QStringLiteral("screen_pinned"), {{QStringLiteral("w"), QString::number(qint64(global.width()))},
                                                 {QStringLiteral("h"), QString::number(qint64(global.height()))},
                                                 {QStringLiteral("count"), QString::number(pinned().size())}});
    return window;
}

PinWindow::PinWindow(const QImage& image, QSizeF imageSize, QRectF global)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_image(image),
      m_imageSize(imageSize) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::ClickFocus);
    setMouseTracking(true);
    setAccessibleName(L10n::text(QStringLiteral("Capture"), QStringLiteral("capture.tool.pin"),
                                 QString::fromUtf8("钉在桌面")));
    const std::optional<Platform::Screen> screen = screenOf(global);
    m_limits = PinZoom::limits(imageSize, screen ? screen->frame.size() : QSizeF(), screen ? screen->scale : 1);
    m_zoom = PinZoom::initial(global, imageSize, m_limits);
    m_close = new PinCloseButton(this);
    m_close->setAccessibleName(L10n::text(QStringLiteral("Capture"), QStringLiteral("capture.pin.close"),
                                          QString::fromUtf8("关闭")));
    m_close->onClick = [self = QPointer<PinWindow>(this)] {
        if (self) self->unpin();
    };
    m_close->hide();
    startMove = [this] {
        if (QWindow* handle = windowHandle()) handle->startSystemMove();
    };
    place(global);
}

PinWindow::~PinWindow() { openPins().removeAll(QPointer<PinWindow>(this)); }

void PinWindow::place(const QRectF& frame) {
    m_frame = frame;
    setGeometry(Platform::Coordinates::toQt(frame));
}

void PinWindow::zoomTo(double zoom, std::optional<QPointF> anchor) {
    m_zoom = PinZoom::clamp(zoom, m_limits);
    place(PinZoom::zoomed(m_frame, m_imageSize, m_zoom, anchor));
    update();
}

void PinWindow::copyImage() {
    const double scale = m_imageSize.width() > 0 ? m_image.width() / m_imageSize.width() : 1;
    // Encoded off the main thread, so a large pin never stalls the desktop.
    detach([](QImage image, double scale) -> Task<void> {
        co_await CaptureOutput::copyOffMain(std::move(image), scale, Platform::pasteboards().general());
        Log::event(QStringLiteral("screen_pin_copied"));
    }(m_image, scale));
}

void PinWindow::unpin() {
    hide();
    QPointer<PinWindow> self(this);
    openPins().removeAll(self);
    Platform::scheduler().post([self] { delete self.data(); });
}

void PinWindow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), m_image);
    p.setPen(QPen(QColor::fromRgbF(0.5, 0.5, 0.5, 0.6), 1));
    p.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

void PinWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    activateWindow();
    setFocus(Qt::MouseFocusReason);
    // The window manager moves the window only once the pointer has
    // really moved: handing it over at the press would turn every click
    // into a move (and, under some window managers, a grab that swallows
    // the release and the double click).
    m_pressedAt = event->globalPosition();
}

void PinWindow::mouseMoveEvent(QMouseEvent* event) {
    if (!m_pressedAt || !(event->buttons() & Qt::LeftButton)) {
        m_pressedAt.reset();
        return;
    }
    const QPointF moved = event->globalPosition() - *m_pressedAt;
    if (std::max(std::abs(moved.x()), std::abs(moved.y())) < dragThreshold) return;
    m_pressedAt.reset();
    startMove();
}

void PinWindow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) m_pressedAt.reset();
}

void PinWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) zoomTo(1, std::nullopt);
}

void PinWindow::wheelEvent(QWheelEvent* event) {
    // Touchpads and smooth-scrolling mice report pixel deltas: they scroll,
    // they do not zoom.
    if (!event->pixelDelta().isNull() || event->angleDelta().y() == 0) {
        event->ignore();
        return;
    }
    zoomTo(m_zoom * (event->angleDelta().y() > 0 ? 1.1 : 1 / 1.1), pointer());
    event->accept();
}

bool PinWindow::event(QEvent* event) {
    if (event->type() == QEvent::NativeGesture) {
        auto* gesture = static_cast<QNativeGestureEvent*>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            zoomTo(m_zoom * (1 + gesture->value()), pointer());
            return true;
        }
    }
    return QWidget::event(event);
}

void PinWindow::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers mods =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->key() == Qt::Key_Escape) {
        unpin();
        return;
    }
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_C) {
        copyImage();
        return;
    }
    if (mods == Qt::ControlModifier && event->key() == Qt::Key_W) {
        unpin();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinWindow::enterEvent(QEnterEvent*) { m_close->show(); }
void PinWindow::leaveEvent(QEvent*) { m_close->hide(); }

void PinWindow::resizeEvent(QResizeEvent*) { m_close->setGeometry(6, 6, 20, 20); }

PinCloseButton::PinCloseButton(QWidget* parent) : QWidget(parent) { setCursor(Qt::ArrowCursor); }

void PinCloseButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(0, 0, 0, 0.6));
    p.drawEllipse(QRectF(rect()));
    p.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = QRectF(rect()).center();
    const double r = 3.5;
    p.drawLine(c + QPointF(-r, -r), c + QPointF(r, r));
    p.drawLine(c + QPointF(-r, r), c + QPointF(r, -r));
}

void PinCloseButton::mousePressEvent(QMouseEvent* event) { event->accept(); }

void PinCloseButton::mouseReleaseEvent(QMouseEvent* event) {
    if (rect().contains(event->position().toPoint())) onClick();
}
