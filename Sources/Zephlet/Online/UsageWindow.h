#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;
class UsagePanel;
class UsageHistoryModel;

// The window that shows the usage panel: it follows the shared usage
// model, asks it to refresh each time it opens, and says why nothing is
// shown when there is no usage to draw.
class UsageWindow final : public QWidget {
public:
    explicit UsageWindow(UsageHistoryModel& model, QWidget* parent = nullptr);

    // Opens the one window over the shared model (or brings it forward) and
    // refreshes the figures; a snapshot run saves it as "usage-panel".
    static UsageWindow& open();

    // The panel on show, or none while there is nothing to draw.
    UsagePanel* panel() const { return m_panel; }

    // The line under the chart.
    static QString footnote();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void rebuild();

    UsageHistoryModel& m_model;
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
    UsagePanel* m_panel = nullptr; // owned by m_content's place in the window
};
