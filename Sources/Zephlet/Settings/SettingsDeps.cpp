#include "Zephlet/Settings/SettingsDeps.h"

#include <QSet>

#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Feedback/FeedbackWindow.h"
#include "Zephlet/Online/OnlineTranslation.h"
#include "Zephlet/Settings/Acknowledgements.h"
#include "Zephlet/Settings/KeepAlive.h"
#include "Zephlet/Settings/SettingsView.h"
#include "Zephlet/Settings/SettingsWindowController.h"
#include "Zephlet/Stats/Analytics.h"
#include "Zephlet/Voice/SpeechEngines.h"
#include "Zephlet/Voice/VoiceTexts.h"

std::function<void()>& SettingsDeps::delegateApplyWatch() {
    static std::function<void()> apply;
    return apply;
}

std::function<void()>& SettingsDeps::delegateApplyVoice() {
    static std::function<void()> apply;
    return apply;
}

QMap<HotKeyID, HotKeyRecorderModel::Preview>& SettingsDeps::launchPreview() {
    static QMap<HotKeyID, HotKeyRecorderModel::Preview> previews;
    return previews;
}

QMap<HotKeyID, HotKeyRecorderModel::Preview> SettingsDeps::parsePreview(const QString& text) {
    static const QMap<QString, HotKeyID> ids = {{QStringLiteral("inputBar"), HotKeyID::inputBar},
                                                {QStringLiteral("screenTranslate"), HotKeyID::screenTranslate},
                                                {QStringLiteral("watch"), HotKeyID::watch},
                                                {QStringLiteral("voice"), HotKeyID::voice},
                                                {QStringLiteral("nextTone"), HotKeyID::nextTone}};
    QMap<HotKeyID, HotKeyRecorderModel::Preview> out;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList pair = part.split(QLatin1Char(':'));
        if (pair.size() != 2 || !ids.contains(pair[0])) continue;
        const QString& state = pair[1];
        HotKeyRecorderModel::Preview preview;
        if (state == QLatin1String("recording"))
            preview.recording = true;
        else if (state == QLatin1String("taken"))
            preview.message = HotKeyRecorderModel::takenText();
        else if (state == QLatin1String("needsModifier"))
            preview.message = HotKeyRecorderModel::needsModifierText();
        else
            continue;
        out.insert(ids.value(pair[0]), preview);
    }
    return out;
}

Task<std::optional<QString>> SettingsDeps::checkVoice(QString language) {
    const SpeechEngines::Resolved resolved = co_await SpeechEngines::resolve(language);
    if (resolved.kind != SpeechEngines::Resolved::Kind::unsupported) co_return std::nullopt;
    // The check repeats every few seconds; the log (and the usage figures
    // it feeds) hears of a language once.
    static QSet<QString> logged;
    if (!logged.contains(language)) {
        logged.insert(language);
        Log::event(QStringLiteral("voice_unavailable_intel"), {{QStringLiteral("language"), language}});
    }
    co_return VoiceTexts::unavailable(language);
}

SettingsDeps SettingsDeps::make() {
    SettingsDeps deps;
    deps.online = [] { return OnlineTranslation::shared().hasProvider(); };
    deps.watchReady = [] { return Prefs::shared().watchEnabled(); };
    deps.voiceCheck = &SettingsDeps::checkVoice;
    deps.windowActive = [] {
        QWidget* window = SettingsWindowController::shared().window();
        return window && window->isActiveWindow();
    };
    deps.applyWatchEnabled = [] {
        if (delegateApplyWatch()) delegateApplyWatch()();
    };
    deps.applyVoiceEnabled = [] {
        if (delegateApplyVoice()) delegateApplyVoice()();
    };
    deps.recorderPreview = launchPreview();
    deps.setLaunchAtLogin = [](bool on) { return KeepAlive::set(on); };
    deps.launchAtLogin = [] { return KeepAlive::isOn(); };
    deps.analyticsAvailable = [] { return Analytics::shared().isAvailable(); };
    deps.sendFeedback = [] { FeedbackWindow::shared().show(); };
    deps.showAcknowledgements = [] { Acknowledgements::show(); };
    deps.relaunchForUILanguage = [] { KeepAlive::relaunch(KeepAlive::Purpose::uiLanguage(), SettingsTab::general); };
    deps.uiLanguageAtLaunch = SettingsView::uiLanguageAtLaunch();
    return deps;
}
