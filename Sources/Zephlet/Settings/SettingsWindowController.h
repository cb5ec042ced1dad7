#pragma once

#include <QPointer>
#include <QString>

#include <optional>

#include "Zephlet/Settings/SettingsTab.h"

class QWidget;
class QTabBar;
class QLabel;

// Opens the settings window, or brings it forward when it exists.
// Stand-in until the settings window arrives: the window shows its four
// tabs, each with a note that its page is still to come.
class SettingsWindowController {
public:
    static SettingsWindowController& shared();

    // Shows the window at `tab`, or at the tab it showed last.
    void show(std::optional<SettingsTab> tab);

    QWidget* window() const { return m_window; }
    SettingsTab currentTab() const { return m_tab; }

    static QString title(SettingsTab tab);

private:
    void build();
    void select(SettingsTab tab, bool userChoice);

    QPointer<QWidget> m_window;
    QTabBar* m_tabs = nullptr;
    QLabel* m_page = nullptr;
    SettingsTab m_tab = SettingsTab::translate;
    bool m_building = false;
};
