#include "Zephlet/Feedback/FeedbackEditor.h"

#include <QInputMethodEvent>

#include "Zephlet/Views/Appearance.h"

FeedbackEditor::FeedbackEditor(const QString& placeholder, QWidget* parent)
    : QPlainTextEdit(parent), m_placeholder(new QLabel(placeholder, viewport())) {
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    setAccessibleName(placeholder);
    document()->setDocumentMargin(4);
    m_placeholder->setTextFormat(Qt::PlainText);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholder->setWordWrap(true);
    QPalette palette = m_placeholder->palette();
    // The viewport's children draw in its Text role.
    const QColor tertiary = Appearance::primary(this->palette(), 0.3);
    palette.setColor(QPalette::WindowText, tertiary);
    palette.setColor(QPalette::Text, tertiary);
    m_placeholder->setPalette(palette);
    m_placeholder->move(9, 6);
    connect(document(), &QTextDocument::contentsChanged, this, [this] { updatePlaceholder(); });
    updatePlaceholder();
}

void FeedbackEditor::follow(const QString& text) {
    if (m_composing || toPlainText() == text) return;
    setPlainText(text);
}

void FeedbackEditor::inputMethodEvent(QInputMethodEvent* event) {
    m_composing = !event->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(event);
    updatePlaceholder();
}

void FeedbackEditor::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    m_placeholder->setFixedWidth(std::max(0, viewport()->width() - 18));
    m_placeholder->adjustSize();
}

void FeedbackEditor::updatePlaceholder() {
    m_placeholder->setVisible(document()->isEmpty() && !m_composing);
}
