#include "Zephlet/Views/InterfaceDirection.h"
#include "Zephlet/Settings/StatusMenu.h"

#include <QAction>
#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Core/Termination.h"
#include "Zephlet/Settings/MenuBarIcon.h"
#include "Zephlet/Tone/ToneMenu.h"
#include "Zephlet/Update/Updater.h"

StatusMenu::StatusMenu(Actions actions) : m_actions(std::move(actions)), m_menu(std::make_unique<QMenu>()) {
    m_tray = std::make_unique<QSystemTrayIcon>();
    m_tray->setToolTip(QStringLiteral("Zephlet"));
    m_tray->setContextMenu(m_menu.get());
    // A left click opens the menu too: the icon has no other action.
    QObject::connect(m_tray.get(), &QSystemTrayIcon::activated, m_menu.get(),
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (reason == QSystemTrayIcon::Trigger) openAtIcon();
                     });
    InterfaceDirection::apply(m_menu.get());
    QObject::connect(m_menu.get(), &QMenu::aboutToShow, m_menu.get(), [this] { refresh(); });
    Updater::start();
    Updater::onChange() = [this] { refresh(); };
    refresh();
    m_tray->show();
    dockWhenATrayAppears();
}

StatusMenu::~StatusMenu() {
    m_trayPoll.cancel();
    Updater::onChange() = [] {};
}

std::function<bool()>& StatusMenu::trayAvailable() {
    static std::function<bool()> available = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    return available;
}

void StatusMenu::dockWhenATrayAppears() {
    if (trayAvailable()()) return;
    Log::event(QStringLiteral("tray_unavailable"));
    m_trayPoll = Platform::scheduler().every(kTrayPollSeconds, [this] {
        if (!trayAvailable()()) return;
        m_trayPoll.cancel();
        // Not docked by Qt on its own: shown again, the icon is made anew
        // for the tray that is there now.
        if (m_tray->geometry().isEmpty()) {
            m_tray->hide();
            m_tray->show();
        }
        Log::event(QStringLiteral("tray_available"));
    });
}

void StatusMenu::openAtIcon() {
    if (m_menu->isVisible()) return;
    const QRect icon = m_tray->geometry();
    // A tray that does not tell where the icon is: at the pointer, where the
    // click was.
    m_menu->popup(icon.isValid() && !icon.isEmpty() ? icon.bottomLeft() : QCursor::pos());
}

void StatusMenu::refresh() {
    Prefs& prefs = Prefs::shared();
    const bool enabled = m_actions.isEnabled && m_actions.isEnabled();
    const bool trusted = Platform::permissions().accessibilityTrusted();
    const bool badge = Updater::justUpdated().has_value() || Updater::availableVersion().has_value();
    m_tray->setIcon(MenuBarIcon::icon(enabled, !trusted, badge));

    m_menu->clear();
    QAction* bar = m_menu->addAction(tr_("Settings", "menu.inputBar", "启用Zephlet（") +
                                     prefs.inputBarHotKey().menuHint() + QStringLiteral("）"));
    bar->setCheckable(true);
    bar->setChecked(enabled);
    QObject::connect(bar, &QAction::triggered, m_menu.get(), [this] {
        if (m_actions.openInputBar) m_actions.openInputBar();
    });
    QAction* screen = m_menu->addAction(tr_("Settings", "menu.screen", "截图翻译（") + prefs.screenHotKey().menuHint() +
                                        QStringLiteral("）"));
    QObject::connect(screen, &QAction::triggered, m_menu.get(), [this] {
        if (m_actions.openScreenTranslate) m_actions.openScreenTranslate();
    });
    if (prefs.watchEnabled() && m_actions.toggleWatch) {
        const bool watching = m_actions.isWatching && m_actions.isWatching();
        const QString title = watching ? tr_("Settings", "menu.watch.stop", "停止框住翻译（")
                                       : tr_("Settings", "menu.watch", "框住窗口自动翻（");
        QAction* watch = m_menu->addAction(title + prefs.watchHotKey().menuHint() + QStringLiteral("）"));
        QObject::connect(watch, &QAction::triggered, m_menu.get(), [this] { m_actions.toggleWatch(); });
    }
    if (const auto tone = m_actions.tone ? m_actions.tone() : std::nullopt) {
        // The bar's tone menu without its header, for the front application.
        const std::optional<QString> bundleID = tone->bundleID;
        m_toneMenu = ToneMenu::make(tone->current, tone->footnote, tone->nextKey, false, [this, bundleID](Tone picked) {
            if (m_actions.chooseTone) m_actions.chooseTone(picked, bundleID);
        });
        m_menu->addMenu(m_toneMenu.get());
    } else {
        m_toneMenu.reset();
    }
    m_menu->addSeparator();
    QAction* settings = m_menu->addAction(tr_("Settings", "menu.settings", "设置…"));
    QObject::connect(settings, &QAction::triggered, m_menu.get(), [this] {
        if (m_actions.openSettings) m_actions.openSettings();
    });
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(tr_("Settings", "menu.quit", "退出 Zephlet"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    QObject::connect(quit, &QAction::triggered, m_menu.get(), [] { Termination::request(); });
}
