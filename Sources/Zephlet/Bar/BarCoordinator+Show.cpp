// Showing the armed bar at its field and keeping it next to the caret; the
// caret marker and the bar's opacity; the input box of chat windows; the
// screen-recording hint; the accessibility of browsers.
#include "Platform/Platform.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Keys/Filler.h"

using Filler::FocusKind;

namespace {

const QString kSingleHintShows = QStringLiteral("singleHintShows");
const QString kScreenHintShows = QStringLiteral("screenHintShows");
constexpr int kHintShows = 4;

} // namespace

void BarCoordinator::reveal(const QString& reason) {
    if (m_hooks.pasteBoxMeasured() && m_hooks.revealPasteBox(reason)) return;
    if (!m_resident || !m_armed || !m_panel || m_panel->isVisible()) return;

    // The field may have moved since it was armed.
    if (m_target.element) {
        const std::optional<QRectF> caret = Filler::caretRect(*m_target.element);
        const std::optional<QRectF> field = Filler::fieldRect(*m_target.element);
        if (caret || field) {
            m_target.caretRect = caret;
            syncKeyState();
            m_target.fieldRect = field;
            syncKeyState();
        }
    } else if (m_target.focus == FocusKind::opaque) {
        if (const std::optional<QRectF> window = Filler::windowFrame(m_target)) {
            m_target.windowRect = window;
            syncKeyState();
            if (m_inputBoxWindow != window) {
                m_target.inputBox.reset();
                syncKeyState();
            }
        }
        measureInputBox();
    }

    Defaults& defaults = m_model.prefs().defaults();
    const qint64 shows = defaults.integer(kSingleHintShows).value_or(0) + 1;
    defaults.setInteger(kSingleHintShows, shows);
    m_model.singleHintOn = shows < kHintShows;
    updateScreenHint();
    noteActivity();
    // The key routing hands the keyboard over itself.
    m_panel->present(m_target, false);
    refreshLook();
    syncKeyState();
    Log::event(QStringLiteral("revealed"), {{QStringLiteral("by"), reason},
                                            {QStringLiteral("app"), m_target.appName()},
                                            {QStringLiteral("single"), Log::flag(singleActive())}});
}

void BarCoordinator::followCaret() {
    if (!panelVisible() || m_busy || m_target.focus != FocusKind::editable || !m_target.element) return;
    const Platform::AXElement element = *m_target.element;
    const std::optional<QRectF> caret = Filler::caretRect(element);
    // A caret that cannot be read now keeps the last one known.
    if (!caret && m_target.caretRect) return;

    std::optional<QRectF> window;
    if (const auto windowElement = Filler::window(m_target)) window = Filler::frame(*windowElement);
    const bool windowMoved = window && m_target.windowRect != window;
    const auto placement = m_panel->lastPlacement();
    const bool growsUp = placement && !placement->growsDown;
    // Quick exit: a bar below an unmoved caret in an unmoved window stays.
    if (caret && m_target.caretRect && *caret == *m_target.caretRect && !windowMoved && !growsUp) return;

    std::optional<QRectF> field = Filler::fieldRect(element);
    const bool fieldRead = field.has_value();
    if (!field) {
        if (!caret && !m_target.fieldRect) return;
        field = m_target.fieldRect;
    }
    const bool caretSame = caret == m_target.caretRect;
    const bool fieldSame = !fieldRead || field == m_target.fieldRect;
    if (caretSame && fieldSame && !windowMoved) return;

    if (window) {
        m_target.windowRect = window;
        syncKeyState();
    }
    m_target.caretRect = caret;
    syncKeyState();
    m_target.fieldRect = field;
    syncKeyState();
    if (auto moved = m_panel->follow(m_target))
        Log::event(QStringLiteral("followed"), {{QStringLiteral("by"), moved->by}});
    refreshLook();
}

void BarCoordinator::followSoon() {
    later(0.04, [](BarCoordinator& self) { self.followCaret(); });
    later(0.12, [](BarCoordinator& self) { self.followCaret(); });
}

void BarCoordinator::refreshLook() {
    syncKeyState();
    if (!m_panel) return;
    if (m_resident && m_panel->isVisible()) {
        if (m_panel->isKey() && !m_busy && m_target.focus == FocusKind::editable && m_target.caretRect)
            m_panel->showCaretMarker(*m_target.caretRect);
        else
            m_panel->hideCaretMarker();
        if (!m_busy && !m_panel->ignoresMouse() && m_panel->alpha() != 1.0) m_panel->setAlpha(1.0);
        return;
    }
    m_panel->hideCaretMarker();
}

void BarCoordinator::updateScreenHint() {
    const bool applies = m_target.focus == FocusKind::opaque && m_target.app && m_target.app->bundleID &&
                         !Platform::permissions().canCaptureScreen() &&
                         m_hooks.hasPasteBoxProfile(*m_target.app->bundleID);
    if (!applies) {
        m_screenHintPid.reset();
        m_model.screenHintOn = false;
        return;
    }
    Defaults& defaults = m_model.prefs().defaults();
    qint64 shows = defaults.integer(kScreenHintShows).value_or(0);
    const qint32 pid = m_target.app->pid;
    if (m_screenHintPid != pid && shows <= kHintShows - 1) defaults.setInteger(kScreenHintShows, ++shows);
    m_screenHintPid = pid;
    m_model.screenHintOn = shows < kHintShows;
}

void BarCoordinator::screenHintClicked() {
    m_model.prefs().defaults().setInteger(kScreenHintShows, kHintShows);
    m_model.screenHintOn = false;
    const QString app = m_target.appName();
    Log::event(QStringLiteral("screen_hint_clicked"), {{QStringLiteral("app"), app}});
    m_hooks.askScreenPermission(app);
}

void BarCoordinator::wakeAccessibility(const std::optional<Platform::RunningApplication>& app) {
    if (!Filler::readsOtherApps || !Platform::permissions().accessibilityTrusted() || !app ||
        app->pid == Platform::workspace().currentProcessID())
        return;
    if (m_axWokenPids.contains(app->pid)) return;
    const bool chromium = Filler::chromiumBrowsers().contains(app->bundleID);
    // The desktop does not say where an application's files lie, so an
    // Electron application is not recognised here.
    m_axWokenPids.insert(app->pid, false);
    if (!chromium) return;
    // Browsers on this desktop open their accessibility tree to whoever
    // listens on the accessibility bus; there is no switch to flip, so the
    // browser is noted and nothing is set (or later unset).
    Log::event(QStringLiteral("ax_wake"),
               {{QStringLiteral("app"), app->name.isEmpty() ? QStringLiteral("?") : app->name},
                {QStringLiteral("attr"), QStringLiteral("AXEnhancedUserInterface")},
                {QStringLiteral("err"), QStringLiteral("unsupported")},
                {QStringLiteral("reason"), QStringLiteral("no_switch_on_this_desktop")}});
}

void BarCoordinator::sleepBrowserAccessibility(const QString& why) {
    // Only browsers whose accessibility this program switched on are
    // switched off again; on this desktop none ever is.
    (void)why;
    m_browserWoken.clear();
    m_browserWokenAt.clear();
}
