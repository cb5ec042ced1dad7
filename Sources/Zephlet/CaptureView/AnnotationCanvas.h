#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

#include "Zephlet/CaptureView/Annotation.h"
#include "Zephlet/CaptureView/AnnotationTextView.h"
#include "Zephlet/CaptureView/CaptureImage.h"

// The surface over a selection where a capture is marked up. It is as large
// as the capture in points and speaks the capture's space (origin bottom
// left, y up; Qt's events are converted at the edge). With a tool, drags
// become annotations (Shift: squares, circles, arrows in eight
// directions) and a click with the text tool types text in place; it keeps
// the finished annotations and a composite of the capture with them drawn
// in. Without a tool it lets every click through to the selection beneath,
// and until the first annotation it leaves the selection's resize handles
// to it as well (through its mask).
//
// States: idle, dragging (a press until its release), editing (a text
// editor open until commit or cancel; a click while editing only commits).
class AnnotationCanvas final : public QWidget {
public:
    explicit AnnotationCanvas(QWidget* parent = nullptr);
    ~AnnotationCanvas() override;

    // After every change of the annotations or of the text being edited.
    std::function<void()> onChange = [] {};
    // The capture the composite is made from.
    std::optional<CaptureImage> base;

    std::optional<AnnotationTool> tool() const { return m_tool; }
    void setTool(std::optional<AnnotationTool> tool);
    const AnnotationStyle& style() const { return m_style; }
    // New annotations take it; text being typed is restyled at once.
    void setStyle(const AnnotationStyle& style);
    const QList<Annotation>& annotations() const { return m_annotations; }
    const std::optional<Annotation>& drawing() const { return m_drawing; }
    const std::optional<QPointF>& dragStart() const { return m_dragStart; }
    const std::optional<QImage>& rendered() const { return m_rendered; }
    AnnotationTextView* editor() const { return m_editor; }
    bool editing() const { return m_editor != nullptr; }
    QPointF editorTopLeft() const { return m_editorTopLeft; }
    double editorWidth() const { return m_editorWidth; }

    // Remakes the composite from `base` and the annotations.
    void rerender();
    // Keeps the text being typed as an annotation (when it is not blank).
    void commitText();
    // Drops the text being typed, else the last annotation.
    void undo();
    // Drops everything; calls onChange only for dropped text.
    void clear();

    QRectF bounds() const { return {0, 0, double(width()), double(height())}; }
    QPointF fromQt(const QPointF& p) const { return {p.x(), height() - p.y()}; }
    // The editor's frame in the canvas's space.
    QRectF editorFrame() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void dragTo(const QPointF& p, bool constrained);
    void add(const Annotation& annotation);
    void beginText(const QPointF& p);
    void cancelText();
    void endEditing();
    void restyleEditor();
    void fitEditor();
    void refreshInput();
    void refreshDisplay();
    const QImage* backdrop() const;

    std::optional<AnnotationTool> m_tool;
    AnnotationStyle m_style;
    QList<Annotation> m_annotations;
    std::optional<Annotation> m_drawing;
    std::optional<QPointF> m_dragStart;
    std::optional<QImage> m_rendered;
    // The composite at the canvas's device pixels, so a repaint is a copy.
    QImage m_display;
    QPointer<AnnotationTextView> m_editor;
    QPointF m_editorTopLeft;
    double m_editorWidth = 0;
};
