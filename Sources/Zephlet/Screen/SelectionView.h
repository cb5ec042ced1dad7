#pragma once

#include <QImage>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>

#include "Zephlet/CaptureView/CaptureGeometry.h"

// The content of one selection overlay window: it covers one screen, dims
// it, lets the user drag out a selection, move it and resize it by eight
// handles, draws the outline, handles, a hint and the size label, and
// turns mouse and keys into callbacks. Its own coordinates are points
// with the origin at the screen's bottom-left corner, y up; Qt's events
// are converted at the edge (`fromQt`, `toQt`).
class SelectionView final : public QWidget {
public:
    explicit SelectionView(QWidget* parent = nullptr);

    std::function<void()> onBegin = [] {};
    std::function<void()> onAbort = [] {};
    std::function<void(QRectF)> onChange = [](QRectF) {};
    std::function<void(QRectF)> onSettle = [](QRectF) {};
    std::function<void()> onReset = [] {};
    std::function<void()> onCancel = [] {};
    std::function<void()> onClipboard = [] {};
    std::function<void()> onDone = [] {};
    std::function<void()> onCopy = [] {};
    std::function<void()> onSave = [] {};
    std::function<void()> onUndo = [] {};
    std::function<bool()> interceptRightClick = [] { return false; };

    bool showsHint() const { return m_showsHint; }
    void setShowsHint(bool on);
    const std::optional<QImage>& clipboardImage() const { return m_clipboardImage; }
    void setClipboardImage(std::optional<QImage> image);
    const std::optional<QImage>& fixedImage() const { return m_fixedImage; }
    void setFixedImage(std::optional<QImage> image);
    bool drawingEnabled() const { return m_drawingEnabled; }
    void setDrawingEnabled(bool on);
    bool adjustable() const { return m_adjustable; }
    void setAdjustable(bool on);
    const std::optional<QRectF>& selection() const { return m_selection; }
    void setSelection(std::optional<QRectF> selection);
    bool gestureInProgress() const { return m_gesture.has_value(); }
    // The picture of the screen drawn under the dimming where no
    // compositing manager makes the window translucent (none: translucent).
    void setBackdrop(QImage picture);

    QRectF bounds() const { return {0, 0, double(width()), double(height())}; }
    QPointF fromQt(const QPointF& p) const { return {p.x(), height() - p.y()}; }
    QRectF toQt(const QRectF& r) const { return {r.x(), height() - r.y() - r.height(), r.width(), r.height()}; }

    // Drawn pieces, in view coordinates (tests and the session).
    // The size label for a selection whose text measures `text`.
    static QRectF sizeLabelFrame(const QRectF& selection, const QSizeF& text, const QRectF& bounds);
    QRectF sizeLabelFrame(const QRectF& selection) const;
    // What painting `selection` touches (Qt's coordinates).
    QRegion paintedBand(const QRectF& selection) const;
    static QString sizeLabelText(const QRectF& selection);
    // The hint's thumbnail of an image of that size (empty: none).
    static QSizeF hintThumbnail(const QSizeF& image);
    // The cursor shown at a point (view coordinates).
    Qt::CursorShape cursorAt(const QPointF& p) const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    struct Gesture {
        std::optional<CaptureDrag> adjust; // none: drawing
        QPointF from;
        QRectF original;
    };
    bool selectionAdjustable() const { return m_adjustable && !m_fixedImage; }
    void press(const QPointF& p, int clicks);
    void rightPress();
    void drag(const QPointF& p);
    void release();
    void drawHint(QPainter& painter);
    void drawSizeLabel(QPainter& painter, const QRectF& r);
    void refreshCursor(const QPointF& p);

    bool m_showsHint = false;
    std::optional<QImage> m_clipboardImage;
    std::optional<QImage> m_fixedImage;
    bool m_drawingEnabled = true;
    bool m_adjustable = true;
    std::optional<QRectF> m_selection;
    std::optional<Gesture> m_gesture;
    QImage m_backdrop;
};
