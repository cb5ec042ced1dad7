#include "Zephlet/InputBar/InputPanel.h"

#include <QKeyEvent>
#include <QVBoxLayout>

InputPanel::InputPanel(QWidget* rootView)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (rootView) layout->addWidget(rootView);
    m_contentView = rootView;
    resize(520, 140);
}

void InputPanel::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        onEscape();
        return;
    }
    QWidget::keyPressEvent(event);
}

void InputPanel::enterEvent(QEnterEvent* event) {
    onHover(true);
    QWidget::enterEvent(event);
}

void InputPanel::leaveEvent(QEvent* event) {
    onHover(false);
    QWidget::leaveEvent(event);
}
