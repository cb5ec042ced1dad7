#include "Zephlet/Settings/StatusMenu.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

#include "Platform/Platform.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Core/Termination.h"
#include "Zephlet/Tone/ToneMenu.h"
#include "Zephlet/Update/Updater.h"

namespace {

// A speech bubble with a T: solid when the input bar is on, an outline
// when it is off, red while Accessibility is missing.
QIcon bubbleIcon(bool enabled, bool red) {
    QIcon icon;
    for (int size : {18, 36, 72}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(size / 18.0, size / 18.0);
        // The panel's text colour, so the icon reads on light and dark panels.
        const QColor ink = red ? QColor(0xE5, 0x39, 0x35) : QGuiApplication::palette().color(QPalette::WindowText);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(1.5, 2, 15, 11.5), 5, 5);
        QPainterPath tail;
        tail.moveTo(11, 12);
        tail.lineTo(15.5, 16.5);
        tail.lineTo(14.5, 11);
        tail.closeSubpath();
        bubble = bubble.united(tail);
        QPainterPath letter;
        letter.addRect(QRectF(5.5, 4.6, 7, 1.8));
        letter.addRect(QRectF(8.1, 4.6, 1.8, 6.6));
        if (enabled) {
            p.fillPath(bubble.subtracted(letter), ink);
        } else {
            p.setPen(QPen(ink, 1.3));
            p.drawPath(bubble);
            p.fillPath(letter, ink);
        }
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

StatusMenu::StatusMenu(Actions actions) : m_actions(std::move(actions)), m_menu(std::make_unique<QMenu>()) {
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = std::make_unique<QSystemTrayIcon>();
        m_tray->setToolTip(QStringLiteral("Zephlet"));
        m_tray->setContextMenu(m_menu.get());
    }
    QObject::connect(m_menu.get(), &QMenu::aboutToShow, m_menu.get(), [this] { refresh(); });
    Updater::start();
    Updater::onChange() = [this] { refresh(); };
    refresh();
    if (m_tray) m_tray->show();
}

StatusMenu::~StatusMenu() {
    Updater::onChange() = [] {};
}

void StatusMenu::refresh() {
    Prefs& prefs = Prefs::shared();
    const bool enabled = m_actions.isEnabled && m_actions.isEnabled();
    const bool trusted = Platform::permissions().accessibilityTrusted();
    if (m_tray) m_tray->setIcon(bubbleIcon(enabled, !trusted));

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
