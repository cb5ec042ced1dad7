#pragma once

#include <QImage>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

#include "Zephlet/Screen/PinZoom.h"

class PinCloseButton;

// An output image left on the screen where it was selected: a frameless,
// always-on-top tool window shown without taking the keyboard. A click
// makes it take the keyboard (Ctrl+C copies, Ctrl+W or Escape closes); a
// drag (the pointer moved 3 points or more with the button held) moves it
// through the window manager, a click without one leaves it where it is; a notched wheel zooms around
// the pointer (a touchpad's smooth scrolling does not), a pinch zooms when
// the X server delivers touchpad gestures, a double click returns to 1.
// Any number can be open; each lives until closed.
class PinWindow final : public QWidget {
public:
    // Opens a pin over `global` (the program's coordinates), logged
    // "screen_pinned" with its size and the number open.
    static PinWindow* pin(const QImage& image, QSizeF imageSize, QRectF global);
    // The open pins.
    static const QList<QPointer<PinWindow>>& pinned();

    PinWindow(const QImage& image, QSizeF imageSize, QRectF global);
    ~PinWindow() override;

    double zoom() const { return m_zoom; }
    const PinZoom::Limits& limits() const { return m_limits; }
    // The window in the program's coordinates.
    QRectF frame() const { return m_frame; }
    void zoomTo(double zoom, std::optional<QPointF> anchor);
    void copyImage();
    void unpin();
    PinCloseButton* closeButton() const { return m_close; }
    // Hands the window to the window manager to move (default: Qt's system
    // move; tests count the calls).
    std::function<void()> startMove;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    void place(const QRectF& frame);

    QImage m_image;
    QSizeF m_imageSize;
    PinZoom::Limits m_limits;
    double m_zoom = 1;
    QRectF m_frame;
    PinCloseButton* m_close = nullptr;
    // Where the left button went down (global), until it is released or a
    // move starts.
    std::optional<QPointF> m_pressedAt;
};

// The pin's round close button; a press does not move the window.
class PinCloseButton final : public QWidget {
public:
    explicit PinCloseButton(QWidget* parent);
    std::function<void()> onClick = [] {};

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
