/*
 * Names the tools, answers a render request without drawing anything, and sets up a canvas widget
 * that asks for a repaint when its tool changes.
 */
#include "Zephlet/Screen/Annotation.h"
#include "Zephlet/Screen/AnnotationCanvas.h"

QString annotationToolName(AnnotationTool tool) {
    switch (tool) {
    case AnnotationTool::rectangle: return QStringLiteral("rectangle");
    case AnnotationTool::ellipse: return QStringLiteral("ellipse");
    case AnnotationTool::arrow: return QStringLiteral("arrow");
    case AnnotationTool::pen: return QStringLiteral("pen");
    case AnnotationTool::mosaic: return QStringLiteral("mosaic");
    case AnnotationTool::text: return QStringLiteral("text");
    }
    return {};
}

std::optional<QImage> AnnotationRenderer::render(const QList<Annotation>& annotations, const QImage& image,
                                                 double scale) {
    (void)scale;
    if (annotations.isEmpty()) return image;
    // None, rather than the bare image, lets the caller tell that the annotations did not make it
    // into the result.
    return std::nullopt;
}

AnnotationCanvas::AnnotationCanvas(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AnnotationCanvas::setTool(std::optional<AnnotationTool> tool) {
    // Choosing the same tool again, or none twice, schedules no repaint.
    if (m_tool == tool) return;
    m_tool = tool;
    update();
}
