#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "Zephlet/Core/Prefs.h"

namespace Platform {
struct UpdateItem;
}
class UpdaterDelegate;

// The software-update hook: a thin layer over an update framework that the
// application ships with. It starts the framework once when the bundle has
// the feed keys ("SUFeedURL", "SUPublicEDKey") and a framework is present,
// gives it the feed parameters, offers the settings window the automatic
// check and download switches, remembers an update found but left for the
// program to announce, and remembers the version and release notes (plain
// text) of an update being installed so the next run can show what is new.
//
// No update framework ships on Linux, so there the hook starts nothing.
// Main thread only.
namespace Updater {

// The automatic-check and automatic-download switches of the running updater.
struct UpdateSettings {
    std::function<bool()> autoCheck;
    std::function<void(bool)> setAutoCheck;
    std::function<bool()> autoDownload;
    std::function<void(bool)> setAutoDownload;
};

// The longest release notes kept, in characters.
inline constexpr qsizetype kNotesLimit = 4000;

// True when both feed keys hold non-empty strings.
bool shouldStart(const std::optional<QVariantMap>& info);
// The bundle's feed keys, as far as it has them.
QVariantMap bundleInfo();

// Starts the framework once, when the bundle is configured and a framework
// is present. Safe to call any number of times.
void start();
bool isRunning();
// A check the user asked for: starts the updater first; nothing when it
// cannot run.
void checkForUpdates();
// The switches of the running updater, or nothing when it does not run.
std::optional<UpdateSettings> settings();

// The update installed before this run, kept only while it names the
// running version.
std::optional<JustUpdated> justUpdated();
// Forgets the just-installed update (the status menu opened).
void markJustUpdatedSeen();

// The version of an update a scheduled check found and left for the
// program to announce, or nothing.
std::optional<QString> availableVersion();
// Run on the main thread when availableVersion() changes.
std::function<void()>& onChange();

// [{"key": "version", "value": version or "unknown"},
//  {"key": "installed", "value": installed}]
QList<QMap<QString, QString>> feedParameters(const std::optional<QString>& version, const QString& installed);
// Release notes in HTML as plain text: list items become bullet lines,
// breaks and block ends become line breaks, every other tag goes, the
// common character references are decoded, blank lines are dropped, and at
// most `limit` characters are kept.
QString plainNotes(const QString& html, qsizetype limit);

// The framework's delegate (made on first use).
UpdaterDelegate& delegate();

// Used by the delegate: sets availableVersion() and runs onChange() when
// it changed; records an update being installed.
void setAvailableVersion(const std::optional<QString>& version);
void recordInstall(const Platform::UpdateItem& item);

// Tests: stops the updater and forgets every state.
void resetForTesting();

} // namespace Updater
