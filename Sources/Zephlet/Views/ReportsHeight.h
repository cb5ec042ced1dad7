#pragma once

#include <QObject>

#include <functional>

class QWidget;

// Watches a page's layout and reports the height it wants at a fixed
// width (the 520 px of the settings forms) whenever that changes. The
// window, not the page, decides the window's size. Views only.
class ReportsHeight : public QObject {
public:
    using Report = std::function<void(double height)>;

    // Watches `page` (it becomes the watcher's parent); reports on the next
    // turn of the loop after each layout change, and once at the start.
    ReportsHeight(QWidget* page, int width, Report report);

    // The height the page wants at the width now.
    double measure() const;
    double lastReported() const { return m_last; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();
    void check();

    QWidget* m_page;
    int m_width;
    Report m_report;
    double m_last = -1;
    bool m_scheduled = false;
};
