// Evaluating the focus in resident mode, and the ways the bar goes away
// without a new focus: collapse on Escape or when idle.
#include "Platform/Platform.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Bar/SingleLineMode.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Keys/Filler.h"

using Filler::FocusKind;
using Resident::Trigger;

namespace {

// The application's name as the bar shows it: empty when absent or unknown.
QString shownName(const Filler::Target& target) {
    const QString name = target.appName();
    return name == QLatin1String("unknown") ? QString() : name;
}

bool isAccessory(const Filler::Target& target) {
    if (!target.app) return false;
    const auto app = Platform::workspace().application(target.app->pid);
    return app && app->policy != Platform::ActivationPolicy::regular;
}

constexpr double kWeChatInputTop = 139.5;

// The application's window: the one its accessibility reported, else the
// first the window list shows for it (an application that cannot be read
// just now reports none).
std::optional<QRectF> windowOf(const Filler::Target& target) {
    if (target.windowRect || !target.app) return target.windowRect;
    for (const Platform::WindowInfo& w : Platform::windowList().onScreenWindows())
        if (w.ownerPid == target.app->pid) return w.frame;
    return std::nullopt;
}

} // namespace

std::optional<Filler::Target> BarCoordinator::evaluate(Trigger trigger) {
    syncKeyState();
    if (!m_resident || m_busy || m_hooks.toneMenuOpen()) return std::nullopt;
    const QString by = Resident::rawValue(trigger);

    // This program in front: the bar has nothing to serve there.
    const auto front = Platform::workspace().frontmostApplication();
    if (front && front->pid == Platform::workspace().currentProcessID()) {
        if (panelVisible()) {
            orderOut();
            Log::event(QStringLiteral("auto_hidden"),
                       {{QStringLiteral("app"), QStringLiteral("Zephlet")}, {QStringLiteral("by"), by}});
        }
        m_lastLook.reset();
        return std::nullopt;
    }

    if (trigger != Trigger::poll) wakeAccessibility(front);

    // A poll that finds the focus where the last evaluation left it only
    // runs the checks that time drives.
    if (trigger == Trigger::poll && Filler::readsOtherApps && m_lastLook) {
        const Filler::Focused focused = Filler::focusedElement();
        if (m_lastLook->panelVisible == (panelVisible() || m_armed) && focused.pid == m_lastLook->pid &&
            focused.element == m_lastLook->element) {
            collapseIfIdle();
            showIfCannotRoute();
            if (singleActive() && !routingUsable()) setSingle(false);
            m_single->poll();
            followCaret();
            return std::nullopt;
        }
    }

    const double start = Platform::clock().monotonic();
    const Filler::Target captured = Filler::captureTarget();
    const bool accessory = isAccessory(captured);
    if (!accessory)
        m_model.noteFrontApp(captured.app ? captured.app->bundleID : std::nullopt, shownName(captured));

    // An opaque window counts as a typing field only when the user asked for
    // it (hot key), clicked into its input band, or it was taken before;
    // without reading other applications, chat applications always count.
    FocusKind focus = captured.focus;
    if (focus == FocusKind::opaque && captured.app) {
        const qint32 pid = captured.app->pid;
        const bool isChat = !Filler::readsOtherApps && Filler::returnSendsApps().contains(captured.bundleKey());
        if (!isChat) {
            switch (trigger) {
            case Trigger::toggle: break;
            case Trigger::activation:
            case Trigger::poll:
                if (!m_opaqueShownPids.contains(pid)) focus = FocusKind::notEditable;
                break;
            case Trigger::click: {
                bool inBand = false;
                if (Filler::readsOtherApps) {
                    const auto click = m_watcher.lastClick();
                    inBand = click && captured.windowRect && Resident::clickLooksLikeTyping(*click, *captured.windowRect);
                } else {
                    inBand = m_opaqueShownPids.contains(pid);
                }
                if (!inBand) {
                    m_opaqueShownPids.remove(pid);
                    focus = FocusKind::notEditable;
                }
                break;
            }
            }
        }
    }

    // A click into the typing band of an application that cannot be read
    // just now (a loaded machine can make a healthy one miss its deadline):
    // remembered, so that the opaque window it reports once it answers
    // counts as clicked into, as the click would have made it.
    if (focus == FocusKind::unknown && trigger == Trigger::click && captured.app && Filler::readsOtherApps) {
        const auto click = m_watcher.lastClick();
        const std::optional<QRectF> window = windowOf(captured);
        if (click && window && Resident::clickLooksLikeTyping(*click, *window))
            m_opaqueShownPids.insert(captured.app->pid);
    }

    const bool ownWindowActive = m_hooks.ownWindowActive();
    const bool recordLook = !ownWindowActive && focus != FocusKind::unknown;

    Resident::State state;
    state.ownWindowActive = ownWindowActive;
    state.frontIsAccessory = accessory;
    state.focus = focus;
    state.terminal = captured.terminal;
    state.sameApp = captured.app ? (m_target.app && m_target.app->pid == captured.app->pid) : !m_target.app;
    // A bar armed where nothing could be read, not shown yet, meets the
    // field once the application answers: armed afresh at what it reports.
    const bool armedBlind = m_armed && !panelVisible() && m_target.focus == FocusKind::unknown &&
                            captured.focus != FocusKind::unknown;
    state.sameField = !armedBlind && (m_target.isSameField(captured) ||
                                      ((captured.focus == FocusKind::unknown || captured.focus == FocusKind::opaque) &&
                                       state.sameApp));
    state.barUp = panelVisible() || m_armed;
    state.barKey = panelKey();
    state.keyboardJustMoved = start - m_keyboardMovedAt < kJustMoved;

    auto finish = [&]() -> std::optional<Filler::Target> {
        if (recordLook)
            m_lastLook = Look{captured.app ? std::optional<qint32>(captured.app->pid) : std::nullopt, captured.element,
                              panelVisible() || m_armed};
        else
            m_lastLook.reset();
        return captured;
    };

    // A browser page that read as opaque until its accessibility woke: the
    // shown bar moves to the editable field the browser now reports.
    if (trigger == Trigger::poll && !ownWindowActive && panelVisible() && m_target.focus == FocusKind::opaque &&
        captured.focus == FocusKind::editable && captured.app && state.sameApp) {
        const auto woken = m_browserWokenAt.constFind(captured.app->pid);
        if (woken != m_browserWokenAt.constEnd() && start - *woken < kWokenBrowserGrace) {
            m_target = captured;
            syncKeyState();
            if (auto placement = m_panel->follow(m_target))
                Log::event(QStringLiteral("followed"), {{QStringLiteral("by"), QStringLiteral("ax_ready_") + placement->by}});
            refreshLook();
            return finish();
        }
    }

    const Resident::Action action = Resident::decide(state, trigger);
    switch (action.kind) {
    case Resident::Action::Kind::keep:
        followCaret();
        if (trigger == Trigger::poll) {
            collapseIfIdle();
            m_single->poll();
        }
        showIfCannotRoute();
        if (singleActive() && !routingUsable()) setSingle(false);
        break;
    case Resident::Action::Kind::hide:
        m_armed = false;
        syncKeyState();
        orderOut();
        m_hooks.leavePasteBox(QStringLiteral("hidden"));
        Log::event(QStringLiteral("auto_hidden"), {{QStringLiteral("app"), captured.appName()},
                                                   {QStringLiteral("focus"), Filler::rawValue(captured.focus)},
                                                   {QStringLiteral("by"), by}});
        m_hooks.saveState(QStringLiteral("state-autohidden"));
        break;
    case Resident::Action::Kind::arm:
        if (!action.fresh && trigger == Trigger::click && singleActive()) m_single->caretMoved(true);
        if (action.fresh) {
            armFresh(captured, state.sameApp, trigger, start);
        } else if (!routingUsable()) {
            if (!m_hooks.snapshotActive() && m_panel) m_panel->makeKey();
            Log::event(QStringLiteral("keyboard_taken"),
                       {{QStringLiteral("app"), captured.appName()},
                        {QStringLiteral("by"), by},
                        {QStringLiteral("active"), Log::flag(front && front->pid == Platform::workspace().currentProcessID())}});
        }
        break;
    }
    return finish();
}

void BarCoordinator::armFresh(const Filler::Target& captured, bool sameApp, Trigger trigger, double start) {
    Filler::Target fresh = captured;
    const bool opaque = fresh.focus == FocusKind::opaque;
    if (opaque) {
        fresh.inputTop.reset();
        if (fresh.bundleKey() == QLatin1String("com.tencent.xinWeChat")) fresh.inputTop = kWeChatInputTop;
        // The window did not change: its measured input box still holds.
        if (sameApp && fresh.windowRect == m_inputBoxWindow) fresh.inputBox = m_target.inputBox;
    }
    m_target = fresh;
    syncKeyState();
    if (opaque) measureInputBox();
    m_model.targetAppName = shownName(m_target);
    withKeyState([](KeyTapState& s) { s.returnPass = ReturnPass{}; });
    if (opaque && m_target.app) m_opaqueShownPids.insert(m_target.app->pid);
    const bool routingOK = routingUsable();
    // The two-layer bar serves every field.
    setSingle(false);
    m_hooks.pasteBoxArmed(m_target);
    const std::optional<QString> bundleID = m_target.app ? m_target.app->bundleID : std::nullopt;
    m_panel->setSpot(m_model.prefs().barSpot(bundleID));
    m_armed = true;
    syncKeyState();
    m_model.warmLocal();

    const Log::Fields common{{QStringLiteral("ms"), Log::ms(start)},
                             {QStringLiteral("app"), m_target.appName()},
                             {QStringLiteral("focus"), Filler::rawValue(m_target.focus)},
                             {QStringLiteral("by"), Resident::rawValue(trigger)},
                             {QStringLiteral("mode"), QStringLiteral("twoLayer")}};
    if (routingOK) {
        // The normal case: the bar waits for typing.
        if (panelVisible()) orderOut();
        if (!singleActive()) m_model.reset();
        Log::Fields fields = common;
        fields.insert(QStringLiteral("single"), Log::flag(singleActive()));
        Log::event(QStringLiteral("armed"), fields);
    } else {
        // Keys cannot be routed: the bar takes the keyboard itself.
        updateScreenHint();
        m_panel->present(m_target, true);
        refreshLook();
        Log::Fields fields = common;
        fields.insert(QStringLiteral("trusted"), Log::flag(Filler::readsOtherApps ? Platform::permissions().accessibilityTrusted()
                                                                            : Platform::permissions().canPostEvents()));
        fields.insert(QStringLiteral("keys"), QStringLiteral("taken"));
        Log::event(QStringLiteral("shown"), fields);
        m_hooks.saveWindow(QStringLiteral("state-shown"), 0.4);
        m_hooks.saveState(QStringLiteral("state-shown"));
    }
    // Nothing typed into a field that could not be read goes online before
    // Return.
    m_model.setOnlineHeld(m_target.focus == FocusKind::unknown);
    m_model.setTarget(bundleID);
}

void BarCoordinator::collapse(const QString& why) {
    if (m_hooks.toneMenuOpen()) {
        Log::event(QStringLiteral("collapse_held"), {{QStringLiteral("why"), why}});
        return;
    }
    if (why == QLatin1String("escape")) {
        if (singleActive()) m_single->releaseCaretParagraph(why);
        if (m_target.app && m_single->missFor(m_target.app->pid)) {
            m_single->clearMiss(why);
            if (singleActive()) m_single->restartSegment();
            if (!m_model.singleNote.isEmpty()) {
                m_model.singleNote.clear();
                Q_EMIT m_model.presentationChanged();
            }
        }
    }
    if (!routingUsable()) {
        // Without routing nothing could bring the bar back: the mode ends.
        hide();
        return;
    }
    if (!panelVisible() && !(m_hooks.pasteBoxMeasured() && m_hooks.pasteBoxShown())) return;
    if (singleActive())
        m_single->restartSegment();
    else
        m_model.reset();
    m_hooks.pasteBoxCollapse();
    m_single->clearUndo();
    m_model.hovering = false;
    orderOut();
    refreshLook();
    Log::event(QStringLiteral("collapsed"), {{QStringLiteral("why"), why}, {QStringLiteral("app"), m_target.appName()}});
}

void BarCoordinator::collapseIfIdle() {
    const bool measured = m_hooks.pasteBoxMeasured();
    if (!panelVisible() && !(measured && m_hooks.pasteBoxShown())) return;
    if (!m_armed || !routingUsable() || m_busy || m_single->replacing()) return;
    if (m_takingKeyboard || m_handingBack) return;
    if (m_model.hovering || m_hooks.toneMenuOpen()) return;
    if (!m_lastActivity.isNull() && m_lastActivity.msecsTo(Platform::clock().now()) < qint64(kIdleCollapse * 1000))
        return;
    if (measured) {
        // A box being typed in is never collapsed under the user.
        if (m_hooks.pasteBoxTyping()) return;
        collapse(QStringLiteral("idle"));
        return;
    }
    if (singleActive()) {
        if (m_target.app && m_single->missFor(m_target.app->pid)) return;
        // Collapsing would end the undo window the bar's note offers.
        if (m_single->undoOpen()) return;
        const bool composing = withKeyState([](KeyTapState& s) { return s.keyStream.composing; });
        if (!m_model.source().trimmed().isEmpty() || composing) return;
        collapse(QStringLiteral("idle"));
        return;
    }
    // Nothing pending in the bar: no text, no edited translation, no
    // composition of an input method.
    if (m_model.hasText() || m_model.editingTranslation() || (m_panel && m_panel->isComposing())) return;
    collapse(QStringLiteral("idle"));
}

void BarCoordinator::showIfCannotRoute() {
    if (!m_resident || !m_armed || panelVisible() || routingUsable() || m_busy) return;
    updateScreenHint();
    m_panel->present(m_target, true);
    refreshLook();
    Log::event(QStringLiteral("shown"),
               {{QStringLiteral("app"), m_target.appName()}, {QStringLiteral("by"), QStringLiteral("no_routing")}});
}
