#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>

#include <optional>

// Annotations drawn on a capture. Stand-ins until annotating arrives: the
// tools and style are kept, but no annotation is ever made.

enum class AnnotationTool { rectangle, ellipse, arrow, pen, mosaic, text };
QString annotationToolName(AnnotationTool tool);

struct Annotation {
    AnnotationTool tool = AnnotationTool::rectangle;
    bool operator==(const Annotation&) const = default;
};

struct AnnotationStyle {
    QString colorName = QStringLiteral("red");
    int lineSize = 1; // 0 small, 1 medium, 2 large
    int textSize = 1;
    int mosaicSize = 1;
    bool operator==(const AnnotationStyle&) const = default;
};

namespace AnnotationRenderer {
// The image itself for no annotations; drawing annotations is not built
// yet, so any other list fails (none).
std::optional<QImage> render(const QList<Annotation>& annotations, const QImage& image, double scale);
} // namespace AnnotationRenderer
