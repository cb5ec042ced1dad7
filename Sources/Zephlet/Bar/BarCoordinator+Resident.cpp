// Resident mode's switch: on, off, the input-bar hot key, and the automatic
// switch-ons after the first run and at launch.
#include "Platform/Platform.h"
#include "Zephlet/Bar/BarCoordinator.h"
#include "Zephlet/Bar/SingleLineMode.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Localized.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputModel.h"
#include "Zephlet/Keys/Filler.h"

using Filler::FocusKind;
using Resident::HotKeyAction;
using Resident::Trigger;

namespace {

// Allowed to watch other applications: trusted for Accessibility, or, in the
// edition that cannot read other applications, allowed to post keys.
bool mayWatch() {
    const Platform::Permissions& p = Platform::permissions();
    return Filler::readsOtherApps ? p.accessibilityTrusted() : p.canPostEvents();
}

QString hotKeyText(const Prefs& prefs) { return prefs.inputBarHotKey().displayString(); }

QString nameForNotice(const std::optional<Filler::Target>& target) {
    if (!target) return {};
    return target->appName();
}

} // namespace

void BarCoordinator::setResident(bool on) {
    m_resident = on;
    syncKeyState();
    m_hooks.statusMenuChanged();
    Defaults::standard().setBool(QStringLiteral("residentWasOn"), on);
}

HotKeyAction BarCoordinator::hotKeyAction() const {
    if (!m_resident) return HotKeyAction::turnOn;
    if (Filler::readsOtherApps) return HotKeyAction::turnOff;
    const auto front = Platform::workspace().frontmostApplication();
    if (front && (front->pid == Platform::workspace().currentProcessID() || m_opaqueShownPids.contains(front->pid)))
        return HotKeyAction::turnOff;
    return HotKeyAction::summon;
}

QString BarCoordinator::summonedNotice(const std::optional<QString>& appName) const {
    return tr_("App", "notice.summonedHere", "Zephlet已在 %1 里启用：在这里打字就进翻译条，再按 %2 停用")
        .arg(appName.value_or(QString()), hotKeyText(m_model.prefs()));
}

void BarCoordinator::toggle() {
    const auto front = Platform::workspace().frontmostApplication();
    const std::optional<qint32> frontPid = front ? std::optional<qint32>(front->pid) : std::nullopt;
    // Keys typed from now wait until the bar has gone where it goes: the
    // tap may not have seen the hot key (it was off, or lags behind).
    withKeyState([](KeyTapState& s) {
        if (!s.hotKeySince) s.hotKeySince = Platform::clock().monotonic();
    });
    struct EndHold {
        BarCoordinator& self;
        ~EndHold() {
            self.endHotKeyHold();
            // A tap that sees the hot key only after this is released too.
            self.later(kLateHotKey, [](BarCoordinator& again) { again.endHotKeyHold(); });
        }
    } endHold{*this};
    switch (hotKeyAction()) {
    case HotKeyAction::turnOn: turnOnResident(frontPid, Trigger::toggle, true); return;
    case HotKeyAction::turnOff: hide(); return;
    case HotKeyAction::summon: {
        const std::optional<Filler::Target> found = evaluate(Trigger::toggle);
        if (found && found->focus == FocusKind::secure) {
            m_hooks.notice(tr_("App", "notice.secureField", "密码框里不弹出输入条"), QString());
            return;
        }
        if (found && found->terminal) {
            noticeTerminal(*found);
            return;
        }
        if (frontPid && m_opaqueShownPids.contains(*frontPid) && !panelVisible())
            m_hooks.notice(summonedNotice(found ? std::optional<QString>(nameForNotice(found)) : std::nullopt),
                           QString());
        return;
    }
    }
}

void BarCoordinator::endHotKeyHold() {
    const bool toBar = m_resident && m_armed && routingUsable() && m_target.focus != FocusKind::secure &&
                       !m_target.terminal && !m_busy;
    std::vector<Platform::KeyEvent> toApp;
    bool take = false;
    withKeyState([&](KeyTapState& s) {
        s.hotKeySince.reset();
        if (s.afterHotKey.empty()) return;
        if (toBar) {
            take = !s.switching;
            if (take) {
                s.queue.clear();
                s.switching = true;
                s.switchingSince = Platform::clock().monotonic();
            }
            s.queue.insert(s.queue.end(), s.afterHotKey.begin(), s.afterHotKey.end());
        } else {
            toApp.assign(s.afterHotKey.begin(), s.afterHotKey.end());
        }
        s.afterHotKey.clear();
    });
    if (take) takeKeyboardForTyping(m_target.app ? m_target.app->pid : 0);
    if (toApp.empty()) return;
    repostAll(toApp);
    Log::event(QStringLiteral("held_keys_passed"), {{QStringLiteral("keys"), QString::number(toApp.size())},
                                                    {QStringLiteral("by"), QStringLiteral("hotkey")}});
}

void BarCoordinator::noticeTerminal(const Filler::Target& target) {
    m_hooks.notice(tr_("App", "notice.terminal", "终端里不弹出输入条（那里可能在输入密码）"), QString());
    Log::event(QStringLiteral("blocked_terminal"), {{QStringLiteral("app"), target.appName()}});
}

void BarCoordinator::turnOnResident(std::optional<qint32> front, Trigger trigger, bool announce) {
    m_armed = false;
    setResident(true);
    m_model.reset();
    m_watcher.start();
    if (!m_keyTap) setUpKeyTap();
    if (m_keyTap) m_keyTap->switchOn();
    // The other desktop needs a process activity to keep timers on time
    // while idle; this one does not throttle a background program's timers.
    Log::event(QStringLiteral("resident_on"));
    const std::optional<Filler::Target> found = evaluate(trigger);
    if (!announce || panelVisible()) return;

    const QString snapshot = QStringLiteral("state-on-noinput");
    if (found && found->focus == FocusKind::secure) {
        m_hooks.notice(tr_("App", "notice.secureField", "密码框里不弹出输入条"), QString());
        Log::event(QStringLiteral("blocked_secure"), {{QStringLiteral("app"), found->appName()}});
    } else if (found && found->terminal) {
        noticeTerminal(*found);
    } else if (Filler::readsOtherApps) {
        m_hooks.notice(tr_("App", "notice.residentOn", "Zephlet已启用：在输入框里打字就出现"), snapshot);
    } else if (!front || *front != Platform::workspace().currentProcessID()) {
        m_hooks.notice(summonedNotice(found ? std::optional<QString>(nameForNotice(found)) : std::nullopt), snapshot);
    } else {
        m_hooks.notice(tr_("App", "notice.residentOnSandboxChat",
                           "Zephlet已启用：WhatsApp、微信这类聊天软件里直接打字，其他软件第一次先按 %1")
                           .arg(hotKeyText(m_model.prefs())),
                       snapshot);
    }
    m_hooks.saveState(snapshot);
}

void BarCoordinator::hide() {
    if (m_hooks.toneMenuOpen()) {
        Log::event(QStringLiteral("hide_held"), {{QStringLiteral("by"), QStringLiteral("tone_menu")}});
        return;
    }
    m_armed = false;
    setResident(false);
    m_single->leave();
    m_hooks.leavePasteBox(QStringLiteral("off"));
    m_opaqueShownPids.clear();
    m_watcher.stop();
    sleepBrowserAccessibility(QStringLiteral("off"));
    if (m_keyTap) m_keyTap->switchOff();

    // Keys the user typed while the program was busy (and keys of a switch
    // nobody serves any more) belong to the application: hand them over in
    // order rather than drop them. A switch still in progress hands its own
    // keys on when it ends.
    std::vector<Platform::KeyEvent> keys;
    withKeyState([&](KeyTapState& s) {
        if (!m_takingKeyboard && !m_handingBack) {
            keys.assign(s.queue.begin(), s.queue.end());
            s.queue.clear();
            s.switching = false;
            s.switchingSince.reset();
        }
        keys.insert(keys.end(), s.heldWhileBusy.begin(), s.heldWhileBusy.end());
        s.heldWhileBusy.clear();
    });
    repostAll(keys);
    if (!keys.empty())
        Log::event(QStringLiteral("held_keys_passed"), {{QStringLiteral("keys"), QString::number(keys.size())},
                                                        {QStringLiteral("by"), QStringLiteral("off")}});

    orderOut();
    refreshLook();
    Log::event(QStringLiteral("resident_off"));
    const QString snapshot = QStringLiteral("state-hidden");
    m_hooks.notice(tr_("App", "notice.residentOff", "Zephlet已停用，按 %1 再启用").arg(hotKeyText(m_model.prefs())),
                   snapshot);
    m_hooks.saveState(snapshot);
}

void BarCoordinator::autoEnableResidentForOnboarding() {
    if (!mayWatch() || m_resident) return;
    Log::event(QStringLiteral("resident_auto_on"), {{QStringLiteral("where"), QStringLiteral("onboarding")}});
    const auto front = Platform::workspace().frontmostApplication();
    turnOnResident(front ? std::optional<qint32>(front->pid) : std::nullopt, Trigger::toggle, true);
}

void BarCoordinator::resumeResidentAtLaunch(bool wasOn, bool afterScreenPermission) {
    if (!wasOn || !mayWatch() || m_resident) return;
    Log::event(QStringLiteral("resident_auto_on"),
               {{QStringLiteral("where"),
                 afterScreenPermission ? QStringLiteral("screen_permission_relaunch") : QStringLiteral("launch")}});
    const auto front = Platform::workspace().frontmostApplication();
    turnOnResident(front ? std::optional<qint32>(front->pid) : std::nullopt, Trigger::activation, false);
}
