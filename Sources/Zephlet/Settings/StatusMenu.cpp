#include "Zephlet/Settings/StatusMenu.h"

#include <QAction>
#include <QCursor>
#include <QDesktopServices>
#include <QMenu>
#include <QMessageBox>
#include <QUrl>
#include <QSystemTrayIcon>

#include "Platform/AccessibilitySupport.h"
#include "Platform/Platform.h"
#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Core/Termination.h"
#include "Zephlet/Keys/FillerTarget.h"
#include "Zephlet/Settings/MenuBarIcon.h"
#include "Zephlet/Tone/ToneMenu.h"
#include "Zephlet/Update/Updater.h"
#include "Zephlet/Views/InterfaceDirection.h"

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
    QObject::connect(m_menu.get(), &QMenu::aboutToShow, m_menu.get(), [this] { aboutToShow(); });
    Platform::Workspace& workspace = Platform::workspace();
    const qint32 self = workspace.currentProcessID();
    m_activation = workspace.onActivation([this, self] {
        const auto front = Platform::workspace().frontmostApplication();
        if (front && front->pid != self) m_previousApp = front->pid;
    });
    if (const auto front = workspace.frontmostApplication(); front && front->pid != self) m_previousApp = front->pid;
    Updater::start();
    Updater::onChange() = [this] { refresh(); };
    refresh();
    m_tray->show();
    dockWhenATrayAppears();
    // A cached answer: the tick never waits on the desktop.
    m_trustPoll = Platform::scheduler().every(kTrustPollSeconds, [this] {
        const bool now = trusted();
        if (m_lastTrusted == now) return;
        Log::event(QStringLiteral("trust_changed"), {{QStringLiteral("trusted"), Log::flag(now)}});
        refresh();
    });
}

StatusMenu::~StatusMenu() {
    m_trayPoll.cancel();
    m_trustPoll.cancel();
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

bool StatusMenu::trusted() {
    const Platform::Permissions& p = Platform::permissions();
    return Filler::readsOtherApps ? p.accessibilityTrusted() : (p.canPostEvents() || p.accessibilityTrusted());
}

void StatusMenu::setIcon() {
    const bool enabled = m_actions.isEnabled && m_actions.isEnabled();
    const bool badge = Updater::justUpdated().has_value() || Updater::availableVersion().has_value();
    m_tray->setIcon(MenuBarIcon::icon(enabled, !m_lastTrusted.value_or(false), badge));
}

QAction* StatusMenu::add(const QString& title, std::function<void()> action) {
    QAction* item = m_menu->addAction(title);
    if (action) QObject::connect(item, &QAction::triggered, m_menu.get(), std::move(action));
    return item;
}

void StatusMenu::addUpdateRows() {
    bool added = false;
    if (const auto version = Updater::availableVersion()) {
        add(tr_("Update", "menu.updateAvailable", "有新版本 %1…").arg(*version),
            [] { Updater::checkForUpdates(); });
        added = true;
    }
    if (const auto just = Updater::justUpdated()) {
        const QString version = just->version;
        const QString notes = just->notes;
        add(tr_("Update", "menu.justUpdated", "已更新到 %1 · 看看有什么新").arg(version),
            [this, version, notes] { showWhatsNew(version, notes); });
        added = true;
    }
    if (added) m_menu->addSeparator();
}

void StatusMenu::refresh() {
    Prefs& prefs = Prefs::shared();
    const bool enabled = m_actions.isEnabled && m_actions.isEnabled();
    m_lastTrusted = trusted();
    setIcon();

    m_menu->clear();
    addUpdateRows();
    QAction* bar = add(tr_("Settings", "menu.inputBar", "启用Zephlet（") + prefs.inputBarHotKey().displayString() +
                           QStringLiteral("）"),
                       [this] {
                           returnToPreviousApp([this] {
                               if (m_actions.openInputBar) m_actions.openInputBar();
                           });
                       });
    bar->setCheckable(true);
    bar->setChecked(enabled);
    if (const auto tone = m_actions.tone ? m_actions.tone() : std::nullopt) {
        // The bar's tone menu without its header, for the front application.
        const std::optional<QString> bundleID = tone->bundleID;
        m_toneMenu = ToneMenu::make(tone->current, tone->footnote, tone->nextKey, false, [this, bundleID](Tone picked) {
            returnToPreviousApp([this, picked, bundleID] {
                if (m_actions.chooseTone) m_actions.chooseTone(picked, bundleID);
            });
        });
        m_menu->addMenu(m_toneMenu.get());
    } else {
        m_toneMenu.reset();
    }
    add(tr_("Settings", "menu.screen", "截图翻译（") + prefs.screenHotKey().displayString() + QStringLiteral("）"), [this] {
        returnToPreviousApp([this] {
            if (m_actions.openScreenTranslate) m_actions.openScreenTranslate();
        });
    });
    add(tr_("Settings", "menu.clipboardImage", "翻剪贴板里的图"), [this] {
        if (m_actions.translateClipboardImage) m_actions.translateClipboardImage();
    });
    if (prefs.watchEnabled() && m_actions.toggleWatch) {
        const bool watching = m_actions.isWatching && m_actions.isWatching();
        const QString title = watching ? tr_("Settings", "menu.watch.stop", "停止框住翻译（")
                                       : tr_("Settings", "menu.watch", "框住窗口自动翻（");
        add(title + prefs.watchHotKey().displayString() + QStringLiteral("）"), [this] {
            returnToPreviousApp([this] {
                if (m_actions.toggleWatch) m_actions.toggleWatch();
            });
        });
    }
    m_menu->addSeparator();
    // The desktop's assistive-technology support, not a privacy pane:
    // Linux has no per-application accessibility permission.
    add(*m_lastTrusted ? tr_("Settings", "menu.accessibility.on.linux", "辅助技术支持：已开")
                       : tr_("Settings", "menu.accessibility.off.linux", "辅助技术支持：没开，点这里打开"),
        [this] { openAccessibility(); });
    // Only a running update framework can check; none ships on Linux, so
    // the item would do nothing there.
    if (Updater::isRunning()) add(tr_("Update", "menu.checkForUpdates", "检查更新…"), [] { Updater::checkForUpdates(); });
    add(tr_("Settings", "menu.settings", "设置…"), [this] {
        if (m_actions.openSettings) m_actions.openSettings();
    });
    add(tr_("Settings", "menu.log", "打开日志"), [] { QDesktopServices::openUrl(QUrl::fromLocalFile(Log::url())); });
    add(tr_("Settings", "menu.feedback", "发送反馈…"), [this] {
        if (m_actions.sendFeedback) m_actions.sendFeedback();
    });
    add(tr_("Settings", "menu.about", "关于 Zephlet"), [] {
        QMessageBox::about(nullptr, QStringLiteral("Zephlet"),
                           QStringLiteral("Zephlet ") + BundleInfo::shortVersion().value_or(QString()));
    });
    m_menu->addSeparator();
    QAction* quit = add(tr_("Settings", "menu.quit", "退出 Zephlet"), [] { Termination::request(); });
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
}

void StatusMenu::aboutToShow() {
    refresh();
    if (!Updater::justUpdated()) return;
    // The row stays in the menu opening now; from the next opening on it
    // is gone, and so is its badge.
    Updater::markJustUpdatedSeen();
    setIcon();
}

void StatusMenu::openAccessibility() {
    if (!Prefs::shared().onboardingCompleted()) {
        if (m_actions.openFirstRunAccessibility) m_actions.openFirstRunAccessibility();
        return;
    }
    Platform::accessibilitySupport().requestAccessibility();
}

void StatusMenu::showWhatsNew(const QString& version, const QString& notes) {
    QMessageBox box(QMessageBox::Information, QStringLiteral("Zephlet"),
                    tr_("Update", "alert.justUpdated.title", "已更新到 Zephlet %1").arg(version));
    box.setInformativeText(notes);
    box.addButton(tr_("Update", "alert.justUpdated.ok", "好"), QMessageBox::AcceptRole);
    box.exec();
}

void StatusMenu::returnToPreviousApp(std::function<void()> then) {
    Platform::Workspace& workspace = Platform::workspace();
    const std::optional<Platform::RunningApplication> front = workspace.frontmostApplication();
    const bool frontIsUs = front && front->pid == workspace.currentProcessID();
    // An application that has ended since is no one to return to.
    if (frontIsUs && m_previousApp && workspace.application(*m_previousApp)) workspace.requestActivation(*m_previousApp);
    Platform::scheduler().after(kReturnDelay, [alive = std::weak_ptr<bool>(m_alive), then = std::move(then)] {
        if (alive.lock() && then) then();
    });
}
