#include "Zephlet/Settings/SettingsWindowController.h"

#include <QLabel>
#include <QTabBar>
#include <QVBoxLayout>
#include <QWidget>

#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Views/Snapshot.h"
#include "Zephlet/Views/WindowFront.h"

SettingsWindowController& SettingsWindowController::shared() {
    static SettingsWindowController instance;
    return instance;
}

QString SettingsWindowController::title(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::translate: return tr_("Settings", "settings.tab.translate", "翻译");
    case SettingsTab::glossary: return tr_("Glossary", "glossary.tab", "术语表");
    case SettingsTab::shortcuts: return tr_("Settings", "settings.section.hotkeys", "快捷键");
    case SettingsTab::general: return tr_("Settings", "settings.section.general", "通用");
    }
    return {};
}

void SettingsWindowController::build() {
    m_building = true;
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(0, 8, 0, 0);
    m_tabs = new QTabBar(window);
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(true);
    for (SettingsTab tab : SettingsTabs::all())
        m_tabs->addTab(title(tab));
    layout->addWidget(m_tabs, 0, Qt::AlignHCenter);
    m_page = new QLabel(window);
    m_page->setAlignment(Qt::AlignCenter);
    m_page->setWordWrap(true);
    m_page->setForegroundRole(QPalette::PlaceholderText);
    m_page->setText(tr_("Settings", "settings.pageComing", "这一页的设置还在做，下个版本见。"));
    layout->addWidget(m_page, 1);
    window->resize(560, 420);
    QObject::connect(m_tabs, &QTabBar::currentChanged, window, [this](int index) {
        if (index >= 0 && index < SettingsTabs::all().size()) select(SettingsTabs::all().at(index), true);
    });
    m_window = window;
    m_building = false;
}

void SettingsWindowController::select(SettingsTab tab, bool userChoice) {
    m_tab = tab;
    if (m_window) m_window->setWindowTitle(title(tab));
    // Selections made while the window is being built are not the user's.
    if (!userChoice || m_building || !m_window || !m_window->isVisible()) return;
    Log::event(QStringLiteral("settings_tab"), {{QStringLiteral("tab"), SettingsTabs::rawValue(tab)}});
    Snapshot::save(m_window, QStringLiteral("settings-") + SettingsTabs::rawValue(tab), 0.8);
}

void SettingsWindowController::show(std::optional<SettingsTab> tab) {
    const bool made = !m_window;
    if (made) build();
    const SettingsTab target = tab.value_or(m_tab);
    {
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(int(SettingsTabs::all().indexOf(target)));
    }
    select(target, false);
    if (made) WindowFront::centre(m_window);
    WindowFront::bringForward(m_window);
    Snapshot::save(m_window, QStringLiteral("settings"), 1.5);
}
