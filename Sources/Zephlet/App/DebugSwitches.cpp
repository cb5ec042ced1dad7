#include "Zephlet/App/DebugSwitches.h"

#include "Zephlet/Core/LaunchArguments.h"

namespace DebugSwitches {

const QStringList& launchSwitches() {
    static const QStringList switches = {
        QStringLiteral("--show"),
        QStringLiteral("--screen"),
        QStringLiteral("--clipboard-image"),
        QStringLiteral("--settings"),
        QStringLiteral("--onboarding"),
        QStringLiteral("--online-choice"),
        QStringLiteral("--snapshot"),
        QStringLiteral("--drive"),
        QStringLiteral("--voice-eval"),
        // The previews of single views.
        QStringLiteral("--tone-menu"),
        QStringLiteral("--status-menu"),
        QStringLiteral("--usage-panel"),
        QStringLiteral("--bar-states"),
        QStringLiteral("--language-grid"),
        QStringLiteral("--pack-download"),
        QStringLiteral("--glossary-sheet"),
        QStringLiteral("--feedback"),
        QStringLiteral("--acknowledgements"),
        // Translations painted over the front window.
        QStringLiteral("--paint-demo"),
        // The capture translation view on an image file.
        QStringLiteral("--capture-translate"),
        // The paste box over a chat application's input.
        QStringLiteral("--paste-box"),
    };
    return switches;
}

bool isDebugLaunch(const QStringList& arguments) {
    for (const QString& argument : arguments)
        if (launchSwitches().contains(argument)) return true;
    return false;
}

std::optional<SettingsTab> settingsTab(const QStringList& arguments) {
    const auto value = LaunchArguments::valueAfter(arguments, QStringLiteral("--settings-tab"));
    return value ? SettingsTabs::fromRawValue(*value) : std::nullopt;
}

std::optional<QString> imagePath(const QStringList& arguments) {
    return LaunchArguments::valueAfter(arguments, QStringLiteral("--image"));
}

bool armsPasteBox(const QStringList& arguments) {
    return LaunchArguments::contains(arguments, QStringLiteral("--paste-box"));
}

} // namespace DebugSwitches
