#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "Zephlet/Settings/SettingsTab.h"
#include "Zephlet/Views/DialogWindow.h"

class Defaults;
class LocalPackModel;
class QStackedWidget;
class QToolButton;
class QWidget;

// The settings window: a dialog window with a tool bar of the four tabs
// over their pages. Made on the first show and kept; closing only hides
// it. The window's height follows the height the shown page reports,
// within the screen. The last tab is remembered under "settingsTab".
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    using HeightReport = std::function<void(double height)>;
    // Builds the page of one tab (the window's language-pack model and the
    // page's height report in).
    using PageMaker = std::function<QWidget*(SettingsTab tab, LocalPackModel* pack, HeightReport report)>;
    using Present = std::function<void(QWidget* window)>;

    static SettingsWindowController& shared();
    SettingsWindowController(Defaults& defaults, PageMaker page, Present present);
    ~SettingsWindowController() override;

    // Shows the window at `tab`, or at the tab it showed last.
    void show(std::optional<SettingsTab> tab);

    DialogWindow* window() const { return m_window; }
    SettingsTab currentTab() const { return m_current; }
    QToolButton* toolButton(SettingsTab tab) const;
    LocalPackModel* localPack() const { return m_pack; }
    bool windowReady() const { return m_windowReady; }

    // The tab a stored "settingsTab" names; translate for none or nonsense.
    static SettingsTab restore(const std::optional<QString>& stored);
    static QString title(SettingsTab tab);
    // The tool bar's symbol of a tab (Symbol names).
    static QString symbol(SettingsTab tab);

    // A page reported its height (heights under 100 are not laid out yet).
    void pageHeightChanged(SettingsTab tab, double height);
    // Ctrl+digit: selects the tab at `index`; false when there is none.
    bool selectIndex(int index);

    // The pages the program shows.
    static QWidget* makePage(SettingsTab tab, LocalPackModel* pack, HeightReport report);

Q_SIGNALS:
    // Before every change of tab (the hot-key recorder stops recording).
    void settingsTabWillChange();

private:
    void build(std::optional<SettingsTab> initial);
    void select(SettingsTab tab);

    Defaults& m_defaults;
    PageMaker m_page;
    Present m_present;
    QPointer<DialogWindow> m_window;
    QStackedWidget* m_stack = nullptr;
    QList<QToolButton*> m_buttons;
    LocalPackModel* m_pack = nullptr;
    SettingsTab m_current = SettingsTab::translate;
    QMap<SettingsTab, double> m_heights;
    bool m_windowReady = false;
};
