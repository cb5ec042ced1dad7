#include "Zephlet/Voice/VoicePermission.h"

#include <QProcess>

#include "Foundation/QueueTask.h"
#include "Platform/Platform.h"
#include "Zephlet/Voice/VoiceAudio.h"

namespace VoicePermission {

QString rawValue(Kind kind) { return kind == Kind::microphone ? QStringLiteral("microphone") : QStringLiteral("speech"); }

Step current(Platform::AudioInput& input) {
    try {
        if (input.access() == Platform::AudioAccess::denied) return Step::denied(Kind::microphone);
    } catch (const Platform::NoMicrophone&) {
        return Step::noMicrophone();
    }
    return Step::ready();
}

Task<Step> check(Platform::AudioInput& input) {
    auto work = [&input] { return current(input); };
    co_return co_await runOn(VoiceAudio::microphoneQueue(), std::move(work));
}

Task<Step> ask() { co_return co_await check(Platform::audioInput()); }

std::optional<QStringList> settingsCommand(Kind kind, const QString& desktop) {
    if (kind != Kind::microphone) return std::nullopt;
    const QStringList names = desktop.toUpper().split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (names.contains(QStringLiteral("GNOME")) || names.contains(QStringLiteral("UNITY")))
        return QStringList{QStringLiteral("gnome-control-center"), QStringLiteral("sound")};
    if (names.contains(QStringLiteral("KDE")))
        return QStringList{QStringLiteral("systemsettings"), QStringLiteral("kcm_pulseaudio")};
    return std::nullopt;
}

void openSettings(Kind kind) {
    const std::optional<QStringList> command = settingsCommand(kind, qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    if (!command) return;
    QProcess::startDetached(command->front(), command->mid(1));
}

} // namespace VoicePermission
