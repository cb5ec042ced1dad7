#include "Zephlet/Watch/WindowPickerView.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include "Platform/InputMonitor.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Keys/HotKeyCenter.h"
#include "Zephlet/Keys/RecorderKey.h"
#include "Zephlet/Painting/EdgeInk.h"
#include "Zephlet/Views/Appearance.h"
#include "Zephlet/Watch/WindowPicker.h"

WindowPickerView::WindowPickerView(WindowPicker& picker, const Platform::Screen& screen, bool showsHint)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint | Qt::Tool),
      m_picker(picker), m_screen(screen), m_showsHint(showsHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(Platform::Coordinates::toQt(screen.frame));
}

bool WindowPickerView::grab() {
    QWindow* window = windowHandle();
    if (!window) return false;
    // Another application's menu or drag holds the pointer. Qt would call
    // its own grab a success regardless, and the picker would wait for
    // clicks that never come to it.
    if (Platform::inputMonitor().pointerHeldElsewhere()) return false;
    // An offscreen display has no other program to take input from, and
    // its windows cannot grab: every event already comes here.
    if (QGuiApplication::platformName() == QLatin1String("offscreen")) {
        activateWindow();
        setFocus();
        return true;
    }
    m_keyboardGrabbed = window->setKeyboardGrabEnabled(true);
    m_mouseGrabbed = m_keyboardGrabbed && window->setMouseGrabEnabled(true);
    if (!m_keyboardGrabbed || !m_mouseGrabbed) {
        release();
        return false;
    }
    activateWindow();
    setFocus();
    return true;
}

void WindowPickerView::release() {
    if (QWindow* window = windowHandle()) {
        if (m_mouseGrabbed) window->setMouseGrabEnabled(false);
        if (m_keyboardGrabbed) window->setKeyboardGrabEnabled(false);
    }
    m_mouseGrabbed = m_keyboardGrabbed = false;
}

void WindowPickerView::setPicture(const QImage& picture) {
    m_picture = picture;
    update();
}

QPointF WindowPickerView::global(const QPointF& local) const {
    // Widget points (y down) to the program's (origin bottom left, y up).
    return {m_screen.frame.left() + local.x(), m_screen.frame.bottom() - local.y()};
}

QRectF WindowPickerView::local(const QRectF& global) const {
    return {global.left() - m_screen.frame.left(), m_screen.frame.bottom() - global.bottom(), global.width(),
            global.height()};
}

void WindowPickerView::outlineAt(const QPointF& point) {
    const auto outline = m_picker.hover(point);
    const auto note = m_picker.note();
    const std::optional<QRectF> shown = outline ? std::optional<QRectF>(local(*outline)) : std::nullopt;
    if (shown == m_outline && note == m_note) return;
    m_outline = shown;
    m_note = note;
    update();
}

void WindowPickerView::refresh() { outlineAt(Platform::screens().pointerLocation()); }

void WindowPickerView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (m_dragStart) {
        m_band = QRectF(*m_dragStart, at).normalized();
        update();
        return;
    }
    outlineAt(global(at));
}

void WindowPickerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_dragStart = event->position();
    m_band.reset();
}

void WindowPickerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !m_dragStart) return;
    const QPointF down = global(*m_dragStart);
    const QPointF up = global(event->position());
    m_dragStart.reset();
    m_band.reset();
    update();
    m_picker.release(down, up);
}

void WindowPickerView::keyPressEvent(QKeyEvent* event) {
    // The grab keeps the desktop's hot key from firing while the picker is
    // open, so the watch hot key is matched here: pressed again, it closes
    // the picker as it would have toggled the watch.
    if (event->key() == Qt::Key_Escape || isWatchHotKey(*event)) {
        m_picker.cancel();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool WindowPickerView::isWatchHotKey(const QKeyEvent& event) {
    const std::optional<KeyCombo> watch = HotKeyCenter::shared().combo(HotKeyID::watch);
    if (!watch || event.isAutoRepeat()) return false;
    const std::optional<KeyCombo> pressed = RecorderKey::combo(RecorderKey::from(event));
    return pressed && pressed->keyCode == watch->keyCode && pressed->modifiers == watch->modifiers;
}

void WindowPickerView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!m_picture.isNull())
        p.drawImage(rect(), m_picture);
    else
        p.fillRect(rect(), QColor(0, 0, 0, 3)); // takes every click, looks unchanged
    const QColor accent = Appearance::accent(palette());
    QColor wash = accent;
    wash.setAlphaF(0.12);
    const EdgeInk ink = EdgeInk::choose(accent);
    if (m_band) {
        p.fillRect(*m_band, wash);
        QPainterPath path;
        path.addRect(m_band->adjusted(1, 1, -1, -1));
        ink.stroke(p, path, 2, 1, accent);
    } else if (m_outline) {
        p.fillRect(*m_outline, wash);
        QPainterPath path;
        path.addRoundedRect(m_outline->adjusted(1.5, 1.5, -1.5, -1.5), 8, 8);
        ink.stroke(p, path, 3, 1, accent);
        if (m_note) {
            QFont font = p.font();
            font.setPointSizeF(15);
            font.setWeight(QFont::Medium);
            p.setFont(font);
            const double wrap = std::min(std::max(m_outline->width() - 24, 120.0), 420.0) - 28;
            const QRectF text = p.boundingRect(QRectF(0, 0, wrap, 1e6), Qt::TextWordWrap, *m_note);
            QRectF card(0, 0, std::ceil(text.width()) + 28, std::ceil(text.height()) + 28);
            card.moveCenter(m_outline->center());
            QPainterPath back;
            back.addRoundedRect(card, 10, 10);
            p.fillPath(back, QColor(0, 0, 0, 178));
            p.setPen(Qt::white);
            p.drawText(card.adjusted(14, 14, -14, -14), Qt::TextWordWrap, *m_note);
        }
    }
    if (m_showsHint) {
        QFont font = p.font();
        font.setPointSizeF(15);
        font.setWeight(QFont::Medium);
        p.setFont(font);
        const QString hint = tr_("Watch", "watch.pick.hint", "点一下选描边的那块 · 按住拖动框一块 · Esc 取消");
        const QRectF size = p.boundingRect(QRectF(), Qt::TextSingleLine, hint);
        const QRectF back(width() / 2.0 - size.width() / 2 - 14, 80, size.width() + 28, size.height() + 28);
        QPainterPath path;
        path.addRoundedRect(back, 10, 10);
        p.fillPath(path, QColor(0, 0, 0, 178));
        p.setPen(Qt::white);
        p.drawText(back.adjusted(14, 14, -14, -14), Qt::TextSingleLine, hint);
    }
}
