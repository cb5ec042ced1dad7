#include "Zephlet/Keys/HotKeyCenter.h"

HotKeyCenter& HotKeyCenter::shared() {
    static HotKeyCenter instance;
    return instance;
}

bool HotKeyCenter::registerHotKey(HotKeyID id, const KeyCombo& combo, Action action, Action release) {
    m_actions[id] = Entry{combo, action, release};
    // A new combination replaces the old one even when it cannot be
    // registered: the id is then left without a key.
    m_registered.erase(id);
    for (const auto& [other, entry] : m_registered)
        if (entry.combo == combo) return false;
    if (!m_systemAccepts) return false;
    m_registered[id] = Entry{combo, std::move(action), std::move(release)};
    return true;
}

void HotKeyCenter::unregisterHotKey(HotKeyID id) {
    m_registered.erase(id);
    m_actions.erase(id);
}

std::optional<KeyCombo> HotKeyCenter::combo(HotKeyID id) const {
    auto it = m_registered.find(id);
    if (it == m_registered.end()) return std::nullopt;
    return it->second.combo;
}

bool HotKeyCenter::press(HotKeyID id) {
    auto it = m_registered.find(id);
    if (it == m_registered.end() || !it->second.action) return false;
    it->second.action();
    return true;
}

bool HotKeyCenter::release(HotKeyID id) {
    auto it = m_registered.find(id);
    if (it == m_registered.end() || !it->second.release) return false;
    it->second.release();
    return true;
}

void HotKeyCenter::resetForTesting() {
    m_registered.clear();
    m_actions.clear();
    m_systemAccepts = false;
}
