#pragma once

#include <QMap>
#include <QString>

#include <functional>
#include <optional>

#include "Foundation/Async.h"
#include "Foundation/Errors.h"
#include "Zephlet/Core/HotKey.h"
#include "Zephlet/Settings/HotKeyRecorderModel.h"

class Prefs;

// What the shortcuts and general pages reach outside themselves, each a
// replaceable call (tests put their own in). `make()` gives the program's.
struct SettingsDeps {
    // Whether the online translator has a provider (a relay is configured).
    std::function<bool()> online;
    // Whether the watch row shows its hot key (the watch is switched on).
    std::function<bool()> watchReady;
    // Why voice dictation cannot work for a language here, or nothing.
    std::function<Task<std::optional<QString>>(QString language)> voiceCheck;
    // Whether the settings window is the active window.
    std::function<bool()> windowActive;
    // The delegate's reactions to the watch and voice switches.
    std::function<void()> applyWatchEnabled;
    std::function<void()> applyVoiceEnabled;
    // The initial states of recorders (previews).
    QMap<HotKeyID, HotKeyRecorderModel::Preview> recorderPreview;
    // Keep-alive at login: switches it, and reads it back.
    std::function<std::optional<DomainError>(bool on)> setLaunchAtLogin;
    std::function<bool()> launchAtLogin;
    QString launchAtLoginError;
    // Whether a statistics endpoint is configured.
    std::function<bool()> analyticsAvailable;
    std::function<void()> sendFeedback;
    std::function<void()> showAcknowledgements;
    // A new copy of the program in the chosen interface language, which
    // reopens the general tab.
    std::function<void()> relaunchForUILanguage;
    QString uiLanguageAtLaunch;

    static SettingsDeps make();

    // What the application delegate does when the watch or voice switch
    // changes; it sets them at launch (nothing before).
    static std::function<void()>& delegateApplyWatch();
    static std::function<void()>& delegateApplyVoice();
    // The recorder states of a "--recorder-preview" launch.
    static QMap<HotKeyID, HotKeyRecorderModel::Preview>& launchPreview();
    // "voice:recording,inputBar:taken": recorder states by hot-key name
    // ("inputBar", "screenTranslate", "watch", "voice", "nextTone") and
    // state ("recording", "taken", "needsModifier"); unknown parts are
    // ignored.
    static QMap<HotKeyID, HotKeyRecorderModel::Preview> parsePreview(const QString& text);

    // The program's voice check: the speech engine's choice for the
    // language; unsupported gives the reason (logged as
    // "voice_unavailable_intel" once per language per run).
    static Task<std::optional<QString>> checkVoice(QString language);
};
