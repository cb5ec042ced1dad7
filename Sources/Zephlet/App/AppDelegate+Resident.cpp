// Bar coordination as far as the shell needs it: resident mode on and off,
// its memory across launches, and the key tap once trust is granted. The
// bar's following of the focus arrives with bar coordination.
#include "Platform/Platform.h"
#include "Zephlet/App/AppDelegate.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Views/Snapshot.h"

void AppDelegate::setResident(bool on) {
    m_resident = on;
    Defaults::standard().setBool(QStringLiteral("residentWasOn"), on);
}

std::optional<Filler::Target> AppDelegate::evaluate(Resident::Trigger) { return std::nullopt; }

AppDelegate::HotKeyAction AppDelegate::hotKeyAction() const {
    return m_resident ? HotKeyAction::turnOff : HotKeyAction::turnOn;
}

void AppDelegate::toggle() {
    switch (hotKeyAction()) {
    case HotKeyAction::turnOn:
        setResident(true);
        m_armed = false;
        syncKeyState();
        if (m_statusMenu) m_statusMenu->refresh();
        return;
    case HotKeyAction::turnOff: hide(); return;
    case HotKeyAction::summon: (void)evaluate(Resident::Trigger::toggle); return;
    }
}

void AppDelegate::hide() {
    setResident(false);
    m_armed = false;
    if (m_keyTap) m_keyTap->switchOff();
    if (m_panel) m_panel->orderOut();
    syncKeyState();
    if (m_statusMenu) m_statusMenu->refresh();
}

void AppDelegate::reveal(const QString&) {}

void AppDelegate::collapse(const QString&) {
    if (m_panel) m_panel->orderOut();
}

void AppDelegate::refreshLook() { syncKeyState(); }

void AppDelegate::syncKeyState() {
    {
        std::lock_guard lock(m_keyStateLock);
        m_keyState = KeyTapState{};
    }
    syncToneHotKey();
}

void AppDelegate::commit(const QString&) {}

void AppDelegate::passReturn() {}

void AppDelegate::screenHintClicked() {}

void AppDelegate::resumeResidentAtLaunch() {
    if (!m_residentWasOnAtLaunch || !trusted() || m_resident) return;
    Log::event(QStringLiteral("resident_auto_on"), {{QStringLiteral("where"), QStringLiteral("launch")}});
    setResident(true);
    syncKeyState();
    if (m_statusMenu) m_statusMenu->refresh();
}

void AppDelegate::autoEnableResidentForOnboarding() {
    if (!trusted() || m_resident) return;
    Log::event(QStringLiteral("resident_auto_on"), {{QStringLiteral("where"), QStringLiteral("onboarding")}});
    setResident(true);
    syncKeyState();
    if (m_statusMenu) m_statusMenu->refresh();
}

void AppDelegate::setUpKeyTap() {
    if (m_keyTap || !trusted() || Snapshot::isActive()) return;
    // Keys pass untouched until the coordinator routes them.
    m_keyTap = KeyTap::make([](const Platform::KeyEvent&) { return false; });
}

void AppDelegate::sleepBrowserAccessibility(const QString&) {
    // Nothing is switched on in browsers yet, so nothing to switch off.
}
