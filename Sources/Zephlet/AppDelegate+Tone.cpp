// The tone controls at the bar. Tones shape online translation only, so
// without an online provider they never apply and the next-tone key stays
// unregistered.
#include "Platform/Platform.h"
#include "Zephlet/AppDelegate.h"
#include "Zephlet/HotKeyCenter.h"
#include "Zephlet/InputPanel.h"
#include "Zephlet/Log.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Prefs.h"

bool AppDelegate::tonesApply() const {
    return m_model.online().hasProvider() && m_model.prefs().onlineTranslation() == true;
}

void AppDelegate::syncToneHotKey() {
    const bool may = m_resident && m_panel && m_panel->isVisible() && !m_model.singleLayer && !m_toneMenuOpen &&
                     tonesApply() && m_model.prefs().toneHotKeyEnabled();
    if (!may) {
        HotKeyCenter::shared().unregisterHotKey(HotKeyID::nextTone);
        return;
    }
    QPointer<AppDelegate> weak = this;
    HotKeyCenter::shared().registerHotKey(HotKeyID::nextTone, m_model.prefs().toneHotKey(), [weak] {
        if (weak) weak->nextToneByHotKey();
    });
}

std::optional<KeyCombo> AppDelegate::toneKeyHint() const {
    if (!tonesApply() || !m_model.prefs().toneHotKeyEnabled()) return std::nullopt;
    return m_model.prefs().toneHotKey();
}

void AppDelegate::nextToneByHotKey() {
    if (!m_resident || !m_panel || !m_panel->isVisible() || !tonesApply()) return;
    const Tone next = m_model.tone == Tone::chat       ? Tone::business
                      : m_model.tone == Tone::business ? Tone::romance
                                                       : Tone::chat;
    applyTone(next, m_model.targetBundleID, true, QStringLiteral("hotkey"));
}

void AppDelegate::showToneMenu() {
    // The tone menu arrives with the tone controls.
}

void AppDelegate::applyTone(Tone tone, const std::optional<QString>& bundleID, bool coalesce, const QString& by) {
    // Only the bar's own application can take a tone until the per-application
    // tone memory arrives; nothing is claimed for any other.
    if (bundleID != m_model.targetBundleID) return;
    m_model.chooseTone(tone, coalesce);
    m_lastActivity = Platform::clock().now();
    Log::event(QStringLiteral("tone_chosen"),
               {{QStringLiteral("tone"), ToneNames::name(tone)}, {QStringLiteral("by"), by}});
}
