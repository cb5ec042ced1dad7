#include "Zephlet/Views/ReportsHeight.h"

#include <QEvent>
#include <QLayout>
#include <QTimer>
#include <QWidget>

#include <cmath>

ReportsHeight::ReportsHeight(QWidget* page, int width, Report report)
    : QObject(page), m_page(page), m_width(width), m_report(std::move(report)) {
    page->installEventFilter(this);
    schedule();
}

double ReportsHeight::measure() const {
    if (QLayout* layout = m_page->layout(); layout && layout->hasHeightForWidth())
        return layout->totalHeightForWidth(m_width);
    if (m_page->hasHeightForWidth()) return m_page->heightForWidth(m_width);
    return m_page->sizeHint().height();
}

bool ReportsHeight::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_page && (event->type() == QEvent::LayoutRequest || event->type() == QEvent::Show)) schedule();
    return QObject::eventFilter(watched, event);
}

void ReportsHeight::schedule() {
    if (m_scheduled) return;
    m_scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scheduled = false;
        check();
    });
}

void ReportsHeight::check() {
    const double height = measure();
    if (!m_report || !std::isfinite(height) || std::abs(height - m_last) < 0.5) return;
    m_last = height;
    m_report(height);
}
