/*
 * Compares each request with the last attempt, whether that worked or not, so repeating a failed
 * combination does not retry it; a different one, or a request for none in between, does. The old
 * key is removed before the new one is registered.
 */
#include "Zephlet/Tone/ToneHotKeyRegistration.h"

#include "Zephlet/Core/Log.h"
#include "Zephlet/Tone/ToneHotKey.h"

ToneHotKeyRegistration::ToneHotKeyRegistration(std::function<bool(const KeyCombo&)> registerKey,
                                               std::function<void()> unregisterKey)
    : m_register(std::move(registerKey)), m_unregister(std::move(unregisterKey)) {}

void ToneHotKeyRegistration::sync(const std::optional<KeyCombo>& combo) {
    if (!combo && !m_current) return;
    if (combo && m_current && m_current->combo == *combo) return;

    // A failed attempt was already unregistered when it failed.
    if (m_current && m_current->ok) m_unregister();
    m_current.reset();
    if (!combo) return; // a failure stays reported until the next attempt

    const bool ok = m_register(*combo);
    if (ok) {
        ToneHotKey::failed() = std::nullopt;
    } else {
        // Leave nothing half-registered behind.
        m_unregister();
        Log::event(QStringLiteral("tone_hotkey_failed"));
        ToneHotKey::failed() = *combo;
    }
    m_current = Current{*combo, ok};
}
