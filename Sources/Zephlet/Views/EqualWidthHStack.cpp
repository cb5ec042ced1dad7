#include "Zephlet/Views/EqualWidthHStack.h"

#include <QGuiApplication>
#include <QStyle>
#include <QWidget>
#include <QtMath>

#include <algorithm>

EqualWidthHStack::EqualWidthHStack(double spacing, QWidget* parent) : QLayout(parent), m_spacing(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

EqualWidthHStack::~EqualWidthHStack() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void EqualWidthHStack::addItem(QLayoutItem* item) { m_items.append(item); }

QLayoutItem* EqualWidthHStack::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* EqualWidthHStack::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

QSize EqualWidthHStack::sizeHint() const {
    if (m_items.isEmpty()) return {0, 0};
    int widest = 0;
    int tallest = 0;
    for (const QLayoutItem* item : m_items) {
        widest = std::max(widest, item->sizeHint().width());
        tallest = std::max(tallest, item->sizeHint().height());
    }
    const qsizetype n = m_items.size();
    return {int(qCeil(double(n * widest) + m_spacing * double(n - 1))), tallest};
}

void EqualWidthHStack::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    if (m_items.isEmpty()) return;
    const qsizetype n = m_items.size();
    // Too narrow for the gaps: the columns shrink to nothing, never below.
    const double column = std::max(0.0, (double(rect.width()) - m_spacing * double(n - 1)) / double(n));
    // The first child leads: on the right in a right-to-left window.
    const Qt::LayoutDirection direction =
        parentWidget() ? parentWidget()->layoutDirection() : QGuiApplication::layoutDirection();
    for (qsizetype i = 0; i < n; ++i) {
        const double left = double(rect.left()) + double(i) * (column + m_spacing);
        const QRect box(qRound(left), rect.top(), qRound(column), rect.height());
        m_items[i]->setGeometry(QStyle::visualRect(direction, rect, box));
    }
}
