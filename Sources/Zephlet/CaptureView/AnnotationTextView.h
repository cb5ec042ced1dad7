#pragma once

#include <QTextEdit>

#include <functional>

// The borderless editor of a text annotation being typed. Return or Enter
// commits (not a repeat, not while an input method composes), Escape and
// Ctrl+Z cancel; Ctrl+A/X/C/V select, cut, copy and paste as plain text;
// other Ctrl combinations go to the parent. Losing the focus commits on
// the next turn.
class AnnotationTextView final : public QTextEdit {
public:
    explicit AnnotationTextView(QWidget* parent = nullptr);

    std::function<void()> onCommit = [] {};
    std::function<void()> onCancel = [] {};
    std::function<void()> onChange = [] {};

    bool composing() const { return m_composing; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool canInsertFromMimeData(const QMimeData* source) const override;

private:
    bool m_composing = false;
};
