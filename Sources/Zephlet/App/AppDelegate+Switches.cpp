// The watch and voice features: their controllers, made on first use, and
// their hot keys switched with the settings.
#include "Platform/Platform.h"
#include "Zephlet/App/AppDelegate.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/InputBar/InputPanel.h"
#include "Zephlet/Keys/HotKeyCenter.h"
#include "Zephlet/PasteBox/PasteBoxSession.h"
#include "Zephlet/Voice/VoiceController.h"
#include "Zephlet/Watch/WatchController.h"
#include "Zephlet/Watch/WatchSession.h"

namespace {
} // namespace

// Switching a feature on registers its hot key with callbacks that fetch the controller only at a
// press, so registering builds nothing. Switching it off unregisters the key first, then ends what
// is running. The voice controller reaches back into the delegate through closures that check a
// QPointer, and barForVoice is the one that brings the bar up and reports whether it can be used.
WatchController& AppDelegate::watch() {
    if (!m_watch) m_watch = WatchSession::make(m_model.prefs());
    return *m_watch;
}

VoiceController& AppDelegate::voice() {
    if (!m_voice) {
        QPointer<AppDelegate> weak = this;
        // m_model is declared before m_voice in the class, so it is destroyed after the controller
        // given this pointer.
        m_voice = std::make_unique<VoiceController>(
            &m_model, VoiceController::Parts::defaults(), [weak] { return weak && weak->barForVoice(); },
            [weak] { return weak && weak->resident() && weak->m_panel && weak->m_panel->isVisible(); },
            [weak](const QString& text) {
                if (weak) weak->m_notice.show(text);
            },
            [weak] {
                if (weak) weak->m_bar->noteActivity();
            });
    }
    return *m_voice;
}


void AppDelegate::applyWatchEnabled() {
    Prefs& prefs = m_model.prefs();
    bool registered = false;
    if (prefs.watchEnabled()) {
        QPointer<AppDelegate> weak = this;
        registered = registerHotKey(HotKeyID::watch, [weak] {
            if (weak) weak->watch().toggle();
        });
    } else {
        HotKeyCenter::shared().unregisterHotKey(HotKeyID::watch);
        // watch() makes the controller if there is none yet, so stop can reach one that never ran.
        watch().stop(QStringLiteral("disabled"), true);
    }
    // With the setting on, a false "hotkey" means registration failed; with it off, it is false
    // regardless.
    Log::event(QStringLiteral("watch_enabled"),
               {{QStringLiteral("on"), Log::flag(prefs.watchEnabled())}, {QStringLiteral("hotkey"), Log::flag(registered)}});
}

// Launch calls this too, so starting with voice off already makes the voice controller.
void AppDelegate::applyVoiceEnabled() {
    Prefs& prefs = m_model.prefs();
    bool registered = false;
    if (prefs.voiceEnabled()) {
        QPointer<AppDelegate> weak = this;
        registered = registerHotKey(
            HotKeyID::voice,
            [weak] {
                if (weak) weak->voice().press();
            },
            [weak] {
                if (weak) weak->voice().release();
            });
    } else {
        HotKeyCenter::shared().unregisterHotKey(HotKeyID::voice);
        VoiceController& v = voice();
        ++v.generation;
        if (v.session) {
            // restoreBase needs the session, so it runs before drop.
            v.restoreBase(*v.session);
            v.drop(*v.session);
            Log::event(QStringLiteral("voice_cancelled"));
        }
    }
    syncKeyState();
    Log::event(QStringLiteral("voice_enabled"),
               {{QStringLiteral("on"), Log::flag(prefs.voiceEnabled())}, {QStringLiteral("hotkey"), Log::flag(registered)}});
}

bool AppDelegate::barForVoice() {
    if (!resident() || hotKeyAction() == HotKeyAction::summon) toggle();
    // toggle() may leave resident mode off, so its result is checked here, and again after
    // reveal().
    if (!resident()) return false;
    if (m_bar->armed() && m_panel && !m_panel->isVisible()) {
        reveal(QStringLiteral("voice"));
        if (!resident()) return false;
    }
    if (!m_panel || !m_panel->isVisible()) return false;
    if (m_model.singleLayer) return false;
    return !m_pasteSession->paste().measured.has_value();
}
