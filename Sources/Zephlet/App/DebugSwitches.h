#pragma once

#include <QByteArray>
#include <QStringList>

#include <optional>

#include "Zephlet/Settings/SettingsTab.h"

// The debug launch switches: plain arguments, matched whole.
namespace DebugSwitches {

// The switches that make a debug launch: the nine of the launch sequence
// and the view previews ("--tone-menu", "--usage-panel", "--bar-states").
const QStringList& launchSwitches();
// Whether any argument equals one of them.
bool isDebugLaunch(const QStringList& arguments);
// The tab named after the first "--settings-tab"; nothing when it is
// missing, has no value or names no tab.
std::optional<SettingsTab> settingsTab(const QStringList& arguments);
// The path after the first "--image", when there is one.
std::optional<QString> imagePath(const QStringList& arguments);
// The file "--clipboard-image --image FILE" puts on the private clipboard:
// its bytes under their image type once they read as a capture would;
// otherwise `error` says why, naming the file.
struct ClipboardImageFile {
    QByteArray bytes;
    QString type;
    QString error;
};
ClipboardImageFile readClipboardImageFile(const QString& path);

// "--paste-box": the resident mode gives a chat application that has a
// paste-box profile the paste box instead of the bar.
bool armsPasteBox(const QStringList& arguments);

// The private pasteboard that "--clipboard-image" fills.
inline const QString kDebugPasteboard = QStringLiteral("com.zephlet.debug");
// How long after the launch the delayed switches act.
inline constexpr double kDelay = 0.5;

} // namespace DebugSwitches
