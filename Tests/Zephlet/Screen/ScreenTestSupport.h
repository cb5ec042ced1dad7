#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

// Mouse and key events sent straight to a widget, with points in the
// widget's y-up coordinates (origin bottom left), as the selection view
// speaks.
namespace ScreenEvents {

inline QPointF qt(const QWidget& w, QPointF p) { return {p.x(), w.height() - p.y()}; }

inline void mouse(QWidget& w, QEvent::Type type, QPointF p, Qt::MouseButton button, Qt::MouseButtons buttons) {
    const QPointF local = qt(w, p);
    QMouseEvent event(type, local, w.mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}
inline void press(QWidget& w, QPointF p, Qt::MouseButton b = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonPress, p, b, b);
}
inline void doubleClick(QWidget& w, QPointF p) {
    mouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    mouse(w, QEvent::MouseButtonDblClick, p, Qt::LeftButton, Qt::LeftButton);
    mouse(w, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
}
inline void move(QWidget& w, QPointF p, Qt::MouseButtons held = Qt::LeftButton) {
    mouse(w, QEvent::MouseMove, p, Qt::NoButton, held);
}
inline void release(QWidget& w, QPointF p, Qt::MouseButton b = Qt::LeftButton) {
    mouse(w, QEvent::MouseButtonRelease, p, b, Qt::NoButton);
}
inline void drag(QWidget& w, QPointF from, QPointF to) {
    press(w, from);
    move(w, to);
    release(w, to);
}
inline void key(QWidget& w, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false) {
    QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(&w, &event);
}

} // namespace ScreenEvents
