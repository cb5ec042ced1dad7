#pragma once

#include <QFont>
#include <QPointF>
#include <QString>

#include <memory>

class QLabel;
class QWidget;

// The small floating panel that shows a cut-short translation in full:
// wrapped at 360 points, at most 12 lines with an ellipsis. It never takes
// the mouse or the keyboard. Made once, then only hidden and shown.
class TruncationTip {
public:
    TruncationTip();
    ~TruncationTip();

    // Shows `text` near `point` (global program coordinates).
    void show(const QString& text, const QPointF& point);
    void hide();
    QWidget* panel() const { return m_panel.get(); }
    QString shownText() const;

    // The text as shown: cut after `lines` lines at `width` with "…".
    static QString clipped(const QString& text, const QFont& font, double width, int lines);

private:
    std::unique_ptr<QWidget> m_panel;
    QLabel* m_label = nullptr;
};
