#include "Zephlet/Keys/HotKeyCenter.h"

#include "Platform/Platform.h"
#include "Zephlet/Keys/OwnEvent.h"

using Platform::GlobalHotKeys;

HotKeyCenter& HotKeyCenter::shared() {
    static HotKeyCenter instance;
    return instance;
}

bool HotKeyCenter::registerHotKey(HotKeyID id, const KeyCombo& combo, Action action, Action release) {
    installHandler();
    m_actions[id] = std::move(action);
    if (release)
        m_releases[id] = std::move(release);
    else
        m_releases.erase(id);
    // A new registration of the same id replaces the earlier one, which
    // would otherwise stay held by the system, unreachable and never
    // released.
    this->release(id);
    m_combos.erase(id);
    if (heldByOther(id, combo)) return false;
    return bind(id, combo);
}

void HotKeyCenter::unregisterHotKey(HotKeyID id) {
    release(id);
    m_combos.erase(id);
    m_actions.erase(id);
    m_releases.erase(id);
}

bool HotKeyCenter::update(HotKeyID id, const KeyCombo& combo) {
    if (heldByOther(id, combo)) return false;
    const std::optional<KeyCombo> previous = this->combo(id);
    release(id);
    m_combos.erase(id);
    if (bind(id, combo)) {
        // While paused the new combination waits for resume().
        if (m_pauseCount > 0) release(id);
        return true;
    }
    if (previous) {
        m_combos[id] = *previous;
        if (m_pauseCount == 0) bind(id, *previous);
    }
    return false;
}

void HotKeyCenter::pause() {
    if (++m_pauseCount != 1) return;
    for (const auto& [id, registration] : m_refs) Platform::globalHotKeys().unregisterHotKey(registration);
    m_refs.clear();
}

void HotKeyCenter::resume() {
    if (m_pauseCount < 1) return;
    if (--m_pauseCount > 0) return;
    for (const auto& [id, combo] : m_combos) {
        if (m_refs.count(id)) continue;
        // A combination the system now refuses stays off without a word.
        if (auto registration = Platform::globalHotKeys().registerHotKey(combo.keyCode, combo.modifiers, OwnEvent::tag,
                                                                          HotKeyIDs::rawValue(id)))
            m_refs[id] = *registration;
    }
}

bool HotKeyCenter::canRegister(HotKeyID id, const KeyCombo& combo) {
    if (heldByOther(id, combo)) return false;
    const auto trial = Platform::globalHotKeys().registerHotKey(combo.keyCode, combo.modifiers, OwnEvent::tag,
                                                                HotKeyIDs::rawValue(id));
    if (!trial) return false;
    Platform::globalHotKeys().unregisterHotKey(*trial);
    return true;
}

std::optional<KeyCombo> HotKeyCenter::combo(HotKeyID id) const {
    auto it = m_combos.find(id);
    if (it == m_combos.end()) return std::nullopt;
    return it->second;
}

void HotKeyCenter::resetForTesting() {
    for (const auto& [id, registration] : m_refs) Platform::globalHotKeys().unregisterHotKey(registration);
    m_refs.clear();
    m_combos.clear();
    m_actions.clear();
    m_releases.clear();
    m_pauseCount = 0;
}

bool HotKeyCenter::bind(HotKeyID id, const KeyCombo& combo) {
    const auto registration = Platform::globalHotKeys().registerHotKey(combo.keyCode, combo.modifiers, OwnEvent::tag,
                                                                       HotKeyIDs::rawValue(id));
    if (!registration) return false;
    m_refs[id] = *registration;
    m_combos[id] = combo;
    return true;
}

void HotKeyCenter::release(HotKeyID id) {
    auto it = m_refs.find(id);
    if (it == m_refs.end()) return;
    Platform::globalHotKeys().unregisterHotKey(it->second);
    m_refs.erase(it);
}

bool HotKeyCenter::heldByOther(HotKeyID id, const KeyCombo& combo) const {
    for (const auto& [other, held] : m_combos)
        if (other != id && held.keyCode == combo.keyCode && held.modifiers == combo.modifiers) return true;
    return false;
}

void HotKeyCenter::installHandler() {
    // Installed on the service in use each time (installing replaces the
    // earlier handler), so a service swapped in by tests hears it too.
    Platform::globalHotKeys().setHandler([](std::uint32_t, std::uint32_t number, GlobalHotKeys::Phase phase) {
        // The action never runs inside the service's own callback.
        Platform::scheduler().post([number, phase] { HotKeyCenter::shared().handle(number, phase); });
    });
}

void HotKeyCenter::handle(std::uint32_t number, GlobalHotKeys::Phase phase) {
    const auto id = HotKeyIDs::fromRawValue(number);
    if (!id) return;
    const auto& actions = phase == GlobalHotKeys::Phase::released ? m_releases : m_actions;
    auto it = actions.find(*id);
    if (it == actions.end() || !it->second) return;
    // Copied: the action may unregister its own hot key.
    const Action action = it->second;
    action();
}
