/*
 * Turns the mouse and keys on one screen's window into a selection rectangle, reports it through
 * callbacks and paints the dimmed screen around it. A press starts m_gesture, drag() works out
 * m_selection from it, and release() snaps and settles the result or drops it. Rectangles are kept
 * with y growing upward; fromQt() converts on the way in from events, toQt() on the way out to
 * painting. What a press, a key or the cursor does depends on whether m_selection is set.
 */
#include "Zephlet/Screen/SelectionView.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Painting/EdgeInk.h"

namespace {

const QString kTable = QStringLiteral("ScreenTranslate");

QColor accentColour(const QWidget& widget) { return widget.palette().color(QPalette::Highlight); }

QFont labelFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(11);
    font.setWeight(QFont::Medium);
    return font;
}

QFont hintFont(const QWidget& widget) {
    QFont font = widget.font();
    font.setPointSizeF(15);
    font.setWeight(QFont::Medium);
    return font;
}

Qt::CursorShape resizeCursor(CaptureHandle handle) {
    switch (handle) {
    case CaptureHandle::top:
    case CaptureHandle::bottom: return Qt::SizeVerCursor;
    case CaptureHandle::left:
    case CaptureHandle::right: return Qt::SizeHorCursor;
    // y grows upward here, so the top-left corner is Qt's "forward diagonal".
    case CaptureHandle::topLeft:
    case CaptureHandle::bottomRight: return Qt::SizeFDiagCursor;
    case CaptureHandle::topRight:
    case CaptureHandle::bottomLeft: return Qt::SizeBDiagCursor;
    }
    return Qt::ArrowCursor;
}

} // namespace

SelectionView::SelectionView(QWidget* parent) : QWidget(parent) {
    // Without tracking, moves arrive only while a button is down, and the cursor could not follow
    // the handles under a free pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setCursor(Qt::CrossCursor);
}

void SelectionView::setShowsHint(bool on) {
    m_showsHint = on;
    update();
}

void SelectionView::setClipboardImage(std::optional<QImage> image) {
    m_clipboardImage = std::move(image);
    update();
}

void SelectionView::setFixedImage(std::optional<QImage> image) {
    m_fixedImage = std::move(image);
    update();
}

// Only the cursor depends on this, so nothing is repainted. The pointer may be resting on the
// view, so the cursor is set now and not at the next move.
void SelectionView::setDrawingEnabled(bool on) {
    m_drawingEnabled = on;
    refreshCursor(fromQt(mapFromGlobal(QCursor::pos())));
}

void SelectionView::setAdjustable(bool on) {
    m_adjustable = on;
    update();
    refreshCursor(fromQt(mapFromGlobal(QCursor::pos())));
}

// Sets the rectangle without reporting it: onChange and onSettle are for the user's own changes.
void SelectionView::setSelection(std::optional<QRectF> selection) {
    m_selection = selection;
    update();
}

void SelectionView::setBackdrop(QImage picture) {
    m_backdrop = std::move(picture);
    update();
}

// ---- mouse ----

void SelectionView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        rightPress();
    } else if (event->button() == Qt::LeftButton) {
        press(fromQt(event->position()), 1);
    }
    event->accept();
}

// Qt sends the second press of a double click here and not to mousePressEvent, so a quick second
// right click has to be handled here as well.
void SelectionView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::RightButton) {
        rightPress();
    } else if (event->button() == Qt::LeftButton) {
        press(fromQt(event->position()), 2);
    }
    event->accept();
}

void SelectionView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF p = fromQt(event->position());
    if (event->buttons() & Qt::LeftButton) drag(p);
    // During a gesture the cursor stays as it was at the press, even when the pointer leaves the
    // handle.
    if (!m_gesture) refreshCursor(p);
    event->accept();
}

void SelectionView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        release();
        refreshCursor(fromQt(event->position()));
    }
    event->accept();
}

void SelectionView::press(const QPointF& p, int clicks) {
    activateWindow();
    setFocus(Qt::MouseFocusReason);
    // Without a selection a press starts a new one, unless drawing is off because another screen
    // holds the selection or a fixed image is shown.
    if (!m_selection) {
        if (!m_drawingEnabled) return;
        m_gesture = Gesture{std::nullopt, p, {}};
        onBegin();
        return;
    }
    // Comes before the check for adjusting, so a double click also finishes a selection that
    // cannot be moved or resized.
    if (clicks == 2 && m_selection->contains(p)) {
        onDone();
        return;
    }
    if (!selectionAdjustable()) return;
    // The same 6 as in cursorAt(), so the cursor shown agrees with what a press takes hold of.
    const std::optional<CaptureDrag> d = CaptureGeometry::hit(p, *m_selection, 6);
    if (!d) return;
    m_gesture = Gesture{d, p, *m_selection};
    if (d->isMove()) setCursor(Qt::ClosedHandCursor);
}

void SelectionView::drag(const QPointF& p) {
    if (!m_gesture) return;
    QRectF next;
    if (!m_gesture->adjust) {
        next = CaptureGeometry::drawn(m_gesture->from, p, bounds());
    } else {
        // Measured from the press and applied to the rectangle as it was then, so steps do not add
        // up: a press at x = 120 followed by moves to 130 and 150 gives 10, then 30, both from the
        // original.
        const QPointF delta = p - m_gesture->from;
        if (m_gesture->adjust->isMove())
            next = CaptureGeometry::moved(m_gesture->original, delta, bounds());
        else
            next = CaptureGeometry::resized(m_gesture->original, *m_gesture->adjust->handle(), delta, bounds());
    }
    if (m_selection == next) return; // a release at the last drag point is no step
    // Only the old and new selection's band is painted again: a whole
    // 2560 x 1440 overlay per mouse move would not keep up with the mouse.
    const std::optional<QRectF> previous = m_selection;
    m_selection = next;
    if (previous) update(paintedBand(*previous) | paintedBand(next));
    else update(); // the hint goes
    onChange(next);
}

// Both parts are widened to whole pixels, so a fractional edge leaves no trace of the old
// selection behind.
QRegion SelectionView::paintedBand(const QRectF& selection) const {
    // The outline and the handles reach 4 points out; the size label has
    // its own frame, beside or inside the selection.
    const QRect around = toQt(selection).adjusted(-6, -6, 6, 6).toAlignedRect();
    const QRect label = toQt(sizeLabelFrame(selection)).adjusted(-2, -2, 2, 2).toAlignedRect();
    return QRegion(around) | QRegion(label);
}

// The gesture is taken out before any callback runs, so code called from here finds it finished.
void SelectionView::release() {
    if (!m_gesture) return;
    const Gesture gesture = *std::exchange(m_gesture, std::nullopt);
    if (!gesture.adjust) {
        // A new selection must be at least 8 points each way, measured before snapping: 7 x 200 is
        // dropped. A click without a drag has no selection at all and also ends in onAbort, which
        // lets the other screens draw again.
        if (m_selection && m_selection->width() >= 8 && m_selection->height() >= 8) {
            const QRectF snapped = CaptureGeometry::snapped(*m_selection);
            m_selection = snapped;
            update();
            onChange(snapped);
            onSettle(snapped);
        } else {
            m_selection.reset();
            update();
            onAbort();
        }
    } else if (m_selection) {
        const QRectF snapped = CaptureGeometry::snapped(*m_selection);
        m_selection = snapped;
        update();
        onChange(snapped);
        // A click on the selection that moves nothing does not settle it again, so it starts no
        // new round of work for the owner.
        if (snapped != gesture.original) onSettle(snapped);
    }
    update();
}

// Steps back one level: without a selection it cancels, with one it clears it and reports a reset.
// The owner may take the click first through interceptRightClick. A fixed image has no free
// selection to go back to, so there it cancels.
void SelectionView::rightPress() {
    if (!m_selection) {
        onCancel();
        return;
    }
    if (interceptRightClick()) return;
    if (m_fixedImage) {
        onCancel();
        return;
    }
    // Dropping the gesture too keeps a left button that is still held from drawing on: drag() does
    // nothing without one.
    m_gesture.reset();
    m_selection.reset();
    update();
    refreshCursor(fromQt(mapFromGlobal(QCursor::pos())));
    onReset();
}

// ---- keys ----

void SelectionView::keyPressEvent(QKeyEvent* event) {
    // Of the modifiers only these count (Caps Lock and the keypad flag do
    // not); the program's Command is Ctrl here.
    const Qt::KeyboardModifiers counted =
        event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    // Ctrl must be the only counted modifier, so Ctrl+Shift+S does not save.
    const bool command = counted == Qt::ControlModifier;
    switch (event->key()) {
    case Qt::Key_S:
        if (m_selection && command) onSave();
        break;
    case Qt::Key_C:
        if (m_selection && command) onCopy();
        break;
    case Qt::Key_Z:
        if (m_selection && command) onUndo();
        break;
    case Qt::Key_V:
        // Only before a selection exists, and only with an image to offer; Shift+V or Ctrl+V does
        // nothing.
        if (!m_selection && m_clipboardImage && counted == Qt::NoModifier) onClipboard();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ignored in the middle of a drag, when the rectangle is not yet snapped or settled. A
        // held key finishes once, not on each repeat.
        if (m_selection && !m_gesture && !event->isAutoRepeat()) onDone();
        break;
    case Qt::Key_Escape: onCancel(); break;
    default: break;
    }
    // Every key is taken: none reaches a window beneath.
    event->accept();
}

// ---- cursor ----

Qt::CursorShape SelectionView::cursorAt(const QPointF& p) const {
    if (!m_selection) return m_drawingEnabled ? Qt::CrossCursor : Qt::ArrowCursor;
    if (!selectionAdjustable()) return Qt::ArrowCursor;
    const std::optional<CaptureDrag> d = CaptureGeometry::hit(p, *m_selection, 6);
    if (!d) return Qt::ArrowCursor;
    if (d->isMove()) return Qt::OpenHandCursor;
    return resizeCursor(*d->handle());
}

void SelectionView::refreshCursor(const QPointF& p) { setCursor(cursorAt(p)); }

// ---- drawing ----

QString SelectionView::sizeLabelText(const QRectF& r) {
    return QStringLiteral("%1 \u00D7 %2").arg(std::lround(r.width())).arg(std::lround(r.height()));
}

// Places the label 4 points above the selection, or inside its top-left corner when there is no
// room. A text of 60 x 14 makes a label of 70 x 18. On a screen 1080 high, a selection starting at
// x = 100 with its top at 1070 would need 1074 + 18 = 1092, so the label goes inside, at (104,
// 1048).
QRectF SelectionView::sizeLabelFrame(const QRectF& r, const QSizeF& text, const QRectF& b) {
    const double h = text.height() + 4, w = text.width() + 10;
    double x = r.x(), y = CaptureGeometry::maxY(r) + 4;
    if (y + h > CaptureGeometry::maxY(b)) {
        x = r.x() + 4;
        y = CaptureGeometry::maxY(r) - 4 - h;
    }
    x = std::max(x, b.x());
    // Applied last, so the right edge wins: a label wider than the bounds sticks out on the left.
    x = std::min(x, CaptureGeometry::maxX(b) - w);
    return {x, y, w, h};
}

// Measures with the font drawSizeLabel() paints with. paintedBand() relies on this frame too, so a
// change here moves both the label and the area repainted for it.
QRectF SelectionView::sizeLabelFrame(const QRectF& r) const {
    const QFontMetricsF metrics(labelFont());
    const QString text = sizeLabelText(r);
    return sizeLabelFrame(r, QSizeF(metrics.horizontalAdvance(text), metrics.height()), bounds());
}

// Fits the image into 160 x 90 without enlarging it: 800 x 1800 has the scale min(0.05, 0.2, 1)
// and becomes 40 x 90, while 100 x 50 stays as it is. An empty image gives a default QSizeF, whose
// sides are -1; drawHint() therefore tests for a height above 0.
QSizeF SelectionView::hintThumbnail(const QSizeF& image) {
    if (image.width() <= 0 || image.height() <= 0) return {};
    const double scale = std::min({90 / image.height(), 160 / image.width(), 1.0});
    return {image.width() * scale, image.height() * scale};
}

void SelectionView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF all = rect();
    if (!m_backdrop.isNull()) painter.drawImage(all, m_backdrop);
    // Without a backdrop the dimming replaces the pixels, so its alpha is what the compositor
    // sees. Over a backdrop it has to blend, or it would wipe out the picture just drawn.
    painter.setCompositionMode(m_backdrop.isNull() ? QPainter::CompositionMode_Source
                                                   : QPainter::CompositionMode_SourceOver);
    painter.fillRect(all, QColor(0, 0, 0, int(std::lround(0.3 * 255))));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!m_selection) {
        if (m_showsHint) drawHint(painter);
        return;
    }
    const QRectF s = toQt(*m_selection);
    if (!m_backdrop.isNull()) {
        // Without a compositing manager the picture shows through undimmed.
        const double sx = m_backdrop.width() / std::max(1.0, all.width());
        const double sy = m_backdrop.height() / std::max(1.0, all.height());
        // The source rectangle is in the picture's own pixels: for a picture 3840 wide in a view
        // 1920 wide, sx is 2 and a selection at x = 100 reads from 200.
        painter.drawImage(s, m_backdrop, QRectF(s.x() * sx, s.y() * sy, s.width() * sx, s.height() * sy));
    } else {
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(s, QColor(0, 0, 0, 3)); // almost clear, still takes the mouse
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (m_fixedImage) painter.drawImage(s, *m_fixedImage);
    const QColor accent = accentColour(*this);
    const EdgeInk ink = EdgeInk::choose(accent);
    QPainterPath outline;
    // Moved out by half a point, so a line one point wide runs along the outside and does not
    // cover the selected content.
    outline.addRect(s.adjusted(-0.5, -0.5, 0.5, 0.5));
    ink.stroke(painter, outline, 1, 1, accent);
    // A selection that cannot be adjusted shows neither handles nor the size label.
    if (!selectionAdjustable()) return;
    for (CaptureHandle handle : kCaptureHandles) {
        const QPointF a = CaptureGeometry::anchor(handle, *m_selection);
        // The anchor has y upward and the painter downward: in a view 1080 high, an anchor at y =
        // 600 is painted around 480, from 476.5 to 483.5.
        const QRectF dot(a.x() - 3.5, height() - a.y() - 3.5, 7, 7);
        painter.setBrush(ink == EdgeInk::twoTone ? QColor(Qt::black) : accent);
        painter.setPen(QPen(Qt::white, 1));
        painter.drawEllipse(dot);
    }
    drawSizeLabel(painter, *m_selection);
}

void SelectionView::drawSizeLabel(QPainter& painter, const QRectF& r) {
    const QRectF frame = toQt(sizeLabelFrame(r));
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(std::lround(0.75 * 255))));
    painter.drawRoundedRect(frame, 4, 4);
    painter.setFont(labelFont());
    painter.setPen(Qt::white);
    // The insets of 5 and 2 are half of the 10 and 4 that sizeLabelFrame() adds to the text;
    // change them together.
    painter.drawText(frame.adjusted(5, 2, -5, -2), Qt::AlignLeft | Qt::AlignVCenter, sizeLabelText(r));
}

void SelectionView::drawHint(QPainter& painter) {
    QStringList lines{L10n::text(kTable, QStringLiteral("screen.hint.drag"),
                                 QStringLiteral("拖动框选要翻译的地方 · Esc 取消"))};
    if (m_clipboardImage)
        lines.append(L10n::text(kTable, QStringLiteral("screen.hint.clipboard"), QStringLiteral("按 V 翻剪贴板里的图")));
    const QString text = lines.join(QLatin1Char('\n'));
    const QFont font = hintFont(*this);
    // The large rectangle is only room to lay the text out in; the size taken is that of the text
    // itself.
    const QSizeF t = QFontMetricsF(font).boundingRect(QRectF(0, 0, 4000, 4000), Qt::AlignLeft, text).size();
    const QSizeF thumb = m_clipboardImage ? hintThumbnail(m_clipboardImage->size()) : QSizeF();
    const double boxW = std::max(t.width(), thumb.width()) + 28;
    // 28 is a margin of 14 on both sides, and 10 the gap between text and thumbnail. A text 40
    // high with a thumbnail 90 high makes a box of 168: text from 94 to 134, picture from 144 to
    // 234, the box ending at 248.
    const double boxH = t.height() + (thumb.height() > 0 ? thumb.height() + 10 : 0) + 28;
    // 80 points below the top of the screen, centred (Qt's y is down).
    const QRectF box(width() / 2.0 - boxW / 2, 80, boxW, boxH);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0, int(std::lround(0.7 * 255))));
    painter.drawRoundedRect(box, 10, 10);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(box.x() + 14, box.y() + 14, t.width(), t.height()), Qt::AlignLeft, text);
    if (thumb.height() > 0)
        painter.drawImage(QRectF(box.center().x() - thumb.width() / 2, box.bottom() - 14 - thumb.height(),
                                 thumb.width(), thumb.height()),
                          *m_clipboardImage);
}
