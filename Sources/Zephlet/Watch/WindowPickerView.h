#pragma once

#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <optional>

#include "Platform/Screens.h"

class WindowPicker;

// One screen of the window picker: a frameless window over the whole
// screen that shows the screen's picture taken at opening (so it looks
// unchanged without a compositing manager), the outline of what a click
// would pick, its card and the hint, and passes the pointer and Esc to the
// picker. It holds the pointer and keyboard while open, so Esc works though
// the program is not the active one.
class WindowPickerView final : public QWidget {
public:
    WindowPickerView(WindowPicker& picker, const Platform::Screen& screen, bool showsHint);

    // Takes the pointer and keyboard; false when the desktop refused.
    bool grab();
    // Lets go of what grab() took, and only that: letting go of a keyboard
    // never taken would end the grab the hot key's press holds until its
    // release, and that release would then go to another window.
    void release();
    // Works out the outline again at the pointer's place.
    void refresh();
    void setPicture(const QImage& picture);
    // Whether a key pressed in the picker is the watch's own hot key.
    static bool isWatchHotKey(const QKeyEvent& event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPointF global(const QPointF& local) const;
    QRectF local(const QRectF& global) const;
    void outlineAt(const QPointF& global);

    WindowPicker& m_picker;
    Platform::Screen m_screen;
    bool m_showsHint;
    bool m_keyboardGrabbed = false;
    bool m_mouseGrabbed = false;
    QImage m_picture;
    std::optional<QRectF> m_outline;
    std::optional<QString> m_note;
    std::optional<QPointF> m_dragStart;
    std::optional<QRectF> m_band;
};
