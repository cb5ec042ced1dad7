// The tone controls at the bar: the next-tone hot key, which follows the
// bar as it shows and hides, the tone menu under the bar's badge, and the
// one way a chosen tone is applied and logged.
#include <QMenu>

#include "Platform/Platform.h"
#include "Zephlet/App/AppDelegate.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Keys/HotKeyCenter.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Tone/ToneHotKey.h"
#include "Zephlet/Tone/ToneMenu.h"
#include "Zephlet/Views/Snapshot.h"

namespace {

QString linkName(InputMethodLink link) {
    switch (link) {
    case InputMethodLink::system: return QStringLiteral("system");
    case InputMethodLink::ours: return QStringLiteral("ours");
    case InputMethodLink::just: return QStringLiteral("just");
    case InputMethodLink::none: return QStringLiteral("none");
    }
    return QStringLiteral("none");
}
} // namespace

bool AppDelegate::tonesApply() const {
    return m_model.online().hasProvider() && m_model.prefs().onlineTranslation() == true;
}

ToneHotKeyRegistration& AppDelegate::toneHotKey() {
    if (!m_toneHotKey) {
        QPointer<AppDelegate> weak = this;
        m_toneHotKey = std::make_unique<ToneHotKeyRegistration>(
            // The combination asked for is the one the settings hold; a
            // default the desktop or another program has gives way to the
            // next free one like every other hot key, and the settings'
            // change brings the registration in line on the next turn.
            [weak](const KeyCombo&) {
                return weak && weak->registerHotKey(HotKeyID::nextTone, [weak] {
                    if (weak) weak->nextToneByHotKey();
                });
            },
            [] { HotKeyCenter::shared().unregisterHotKey(HotKeyID::nextTone); });
    }
    return *m_toneHotKey;
}

void AppDelegate::syncToneHotKey() {
    ToneHotKeyRegistration& registration = toneHotKey();
    const Prefs& prefs = m_model.prefs();
    const bool may = resident() && m_panel && m_panel->isVisible() && !m_model.singleLayer && !m_toneMenuOpen &&
                     tonesApply() && prefs.toneHotKeyEnabled() && !ToneHotKey::clashes(prefs.toneHotKey(), prefs);
    registration.sync(may ? std::optional<KeyCombo>(prefs.toneHotKey()) : std::nullopt);
}

std::optional<KeyCombo> AppDelegate::toneKeyHint() const {
    const Prefs& prefs = m_model.prefs();
    if (!tonesApply() || !prefs.toneHotKeyEnabled() || ToneHotKey::clashes(prefs.toneHotKey(), prefs))
        return std::nullopt;
    return prefs.toneHotKey();
}

void AppDelegate::nextToneByHotKey() {
    if (!resident() || !m_panel || !m_panel->isVisible() || !tonesApply()) return;
    // The menu's own closing steps run when its pop-up returns.
    if (m_toneMenu) m_toneMenu->close();
    applyTone(m_model.tone.next(), m_model.targetBundleID, true, QStringLiteral("hotkey"));
}

void AppDelegate::showToneMenu() {
    if (m_toneMenuOpen || !resident() || !m_panel || !m_panel->isVisible() || !m_panel->contentView()) return;
    QWidget* view = m_panel->contentView();
    // The choice belongs to the application the menu was opened for, even
    // when the target changes while it is open.
    const std::optional<QString> bundleID = m_model.targetBundleID;
    const bool wasKey = m_panel->isActiveWindow();

    std::optional<Tone> picked;
    std::unique_ptr<QMenu> menu =
        ToneMenu::make(m_model.tone, ToneMenu::footnote(bundleID, m_model.targetAppName.value_or(QString())),
                       toneKeyHint(), true, [&picked](Tone tone) { picked = tone; });
    m_toneMenuOpen = true;
    syncKeyState(); // also removes the next-tone hot key while the menu is open
    m_toneMenu = menu.get();
    Log::event(QStringLiteral("tone_menu"), {{QStringLiteral("key"), Log::flag(wasKey)}});

    // Under the badge's lower left corner, 2 points below it; at the mouse
    // while the badge is not laid out. The view's y axis points down.
    QPoint at;
    const QRectF badge = m_model.toneBadgeFrame;
    if (badge == QRectF()) {
        const QPointF pointer =
            Platform::Coordinates::toQt(Platform::screens().pointerLocation(), Platform::screens().mainQtGeometry());
        at = view->mapFromGlobal(pointer.toPoint());
    } else {
        at = QPointF(badge.left(), badge.bottom() + 2).toPoint();
    }
    QPointer<AppDelegate> weak = this;
    if (m_hooks.popUpMenu)
        m_hooks.popUpMenu(*menu, *view, at);
    else
        menu->exec(view->mapToGlobal(at));
    if (!weak) return;

    m_toneMenu = nullptr;
    m_toneMenuOpen = false;
    syncKeyState();
    if (picked) applyTone(*picked, bundleID, false, QStringLiteral("badge"));
    m_bar->noteActivity();

    InputMethodLink link = InputMethodLink::none;
    if (resident() && m_panel && m_panel->isVisible()) {
        m_panel->takeKeyboard();
        link = m_panel->attachInputMethod();
    }
    Log::event(QStringLiteral("tone_menu_closed"),
               {{QStringLiteral("picked"), picked ? picked->rawValue() : QStringLiteral("none")},
                {QStringLiteral("was_key"), Log::flag(wasKey)},
                {QStringLiteral("key"), Log::flag(m_panel && m_panel->isActiveWindow())},
                {QStringLiteral("ime"), linkName(link)}});
    refreshLook();
}

void AppDelegate::applyTone(Tone tone, const std::optional<QString>& bundleID, bool coalesce, const QString& by) {
    if (bundleID == m_model.targetBundleID)
        m_model.chooseTone(tone, coalesce); // translates again
    else
        m_model.toneMemory().set(tone, bundleID); // that application only; the bar stays as it is
    m_bar->noteActivity();
    Log::event(QStringLiteral("tone_chosen"), {{QStringLiteral("tone"), tone.rawValue()}, {QStringLiteral("by"), by}});
}

void AppDelegate::showToneMenuPreview() {
    std::optional<QString> bundleID = m_model.targetBundleID;
    QString appName = m_model.targetAppName.value_or(QString());
    if (const auto front = Platform::workspace().frontmostApplication(); front && !front->bundleID.isEmpty()) {
        bundleID = front->bundleID;
        appName = front->name;
    }
    const Prefs& prefs = m_model.prefs();
    std::optional<KeyCombo> hint;
    if (prefs.toneHotKeyEnabled() && !ToneHotKey::clashes(prefs.toneHotKey(), prefs)) hint = prefs.toneHotKey();
    QMenu* menu =
        ToneMenu::make(m_model.tone, ToneMenu::footnote(bundleID, appName), hint, true, [](Tone) {}).release();
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPoint at;
    if (const auto screen = Platform::screens().mainScreen())
        at = Platform::Coordinates::toQt(screen->visibleFrame).center() - QPoint(menu->sizeHint().width() / 2, 0);
    menu->popup(at);
    Snapshot::save(menu, QStringLiteral("tone-menu"), 1.0);
}
