#pragma once

#include <QWidget>

#include <functional>
#include <optional>

#include "Zephlet/Screen/Annotation.h"
#include "Zephlet/Screen/CaptureImage.h"

// The canvas over a selection where annotations are drawn. Stand-in until
// annotating arrives: it keeps its tool, style and base image and an
// annotation list it never adds to; it draws nothing and lets every mouse
// press through to the selection beneath.
class AnnotationCanvas final : public QWidget {
public:
    explicit AnnotationCanvas(QWidget* parent = nullptr);

    std::function<void()> onChange = [] {};
    std::optional<CaptureImage> base;
    std::optional<AnnotationTool> tool() const { return m_tool; }
    void setTool(std::optional<AnnotationTool> tool);
    AnnotationStyle style;
    const QList<Annotation>& annotations() const { return m_annotations; }
    bool editing() const { return false; }

    void rerender() { update(); }
    void commitText() {}
    void undo() {}
    void clear() { m_annotations.clear(); }

private:
    std::optional<AnnotationTool> m_tool;
    QList<Annotation> m_annotations;
};

// The colour and size chooser of the active tool. Stand-in: shows nothing.
class AnnotationStyleBar final : public QWidget {
public:
    explicit AnnotationStyleBar(QWidget* parent = nullptr) : QWidget(parent) { resize(0, 0); }
    std::function<void(const AnnotationStyle&)> onChange = [](const AnnotationStyle&) {};
    std::optional<AnnotationTool> tool;
    AnnotationStyle style;
    void rebuild() {}
    void refresh() {}
};
