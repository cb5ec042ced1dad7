#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "Foundation/Errors.h"
#include "Zephlet/Settings/SettingsTab.h"

class Defaults;

// The keep-alive agent and the single-instance rule.
//
// The agent (labelled "com.zephlet.mac.agent"; on Linux a systemd user
// service, or an autostart entry without systemd) starts the program at
// login and on demand. At start-up the rule decides whether this copy runs
// alone, hands over to the agent's copy, closes the other copies, or quits,
// so exactly one copy runs, and when keep-alive is on it is the agent's.
// It also relaunches the program, leaving notes in the settings so the new
// copy waits for the old one and reopens the settings window, and makes
// SIGTERM an ordinary quit. Main thread only.
namespace KeepAlive {

inline const QString kAgentLabel = QStringLiteral("com.zephlet.mac.agent");
// The agent's copy finds the label in this environment variable.
inline const QString kServiceNameVariable = QStringLiteral("XPC_SERVICE_NAME");

// Settings keys of the notes.
inline const QString kAgentRegisteredBy = QStringLiteral("agentRegisteredBy");
inline const QString kRelaunchedFrom = QStringLiteral("relaunchedFrom");
inline const QString kReopenSettingsTab = QStringLiteral("reopenSettingsTab");
inline const QString kLaunchAtLoginDefaulted = QStringLiteral("launchAtLoginDefaulted");

// How long the notes hold, in seconds.
inline constexpr double kRegisteredNoteSeconds = 15;
inline constexpr double kRelaunchNoteSeconds = 15;
inline constexpr double kReopenNoteSeconds = 60;
// How long start-up waits for the old copy to go, and for the agent's copy.
inline constexpr double kOldCopyWaitSeconds = 5;
inline constexpr double kAgentWaitSeconds = 5;
inline constexpr double kPollSeconds = 0.1;
// How often a copy running without the single-instance lock tries again.
inline constexpr double kLockRetrySeconds = 1;

// The start-up decision.
enum class Role { run, handOverToAgent, runAndCloseOthers, quit };
QString roleName(Role role);
// The decision table (before the single-instance lock has its say: a free
// copy that holds it runs where the table says quit): a debug launch runs; the agent's copy runs, quitting
// in favour of a copy that just switched the agent on, whether it still
// runs or has quit since (`yield`), or closing the others; a free copy hands
// over while the agent is on, and quits when another copy runs.
Role decideRole(bool debugLaunch, bool byAgent, qsizetype others, bool yield, bool agentOn);

// Why a relaunch happens.
struct Purpose {
    enum class Kind { uiLanguage, keepAliveOff, onboarding };
    Kind kind = Kind::uiLanguage;
    QString reason; // the onboarding's reason

    static Purpose uiLanguage() { return {Kind::uiLanguage, {}}; }
    static Purpose keepAliveOff() { return {Kind::keepAliveOff, {}}; }
    static Purpose onboarding(const QString& reason) { return {Kind::onboarding, reason}; }

    // "ui_language", "keep_alive_off", or the onboarding's reason.
    QString loggedReason() const;
    bool isOnboarding() const { return kind == Kind::onboarding; }
};

// The note a relaunching copy leaves for the new one.
struct RelaunchNote {
    qint32 pid = 0;
    bool onboarding = false;
    bool operator==(const RelaunchNote&) const = default;
};

// Posts changed() at the end of every set() call, and when a hand-off
// relaunch fails.
class Notifier final : public QObject {
    Q_OBJECT
public:
    static Notifier& shared();
Q_SIGNALS:
    void changed();
};

// Whether this copy may go on running. Blocks for up to about 10 s: for
// the copy that relaunched this one to exit, then for the agent's copy
// after a hand-over. Logs "startup_role".
bool startupShouldContinue(bool debugLaunch);

// Switches keep-alive on or off. Returns the service manager's error when
// registering or unregistering failed; changed() is posted in every case.
[[nodiscard]] std::optional<DomainError> set(bool on);

// Whether the agent counts as on now (not while handing off).
bool isOn();

// Switches keep-alive on once per user; failures are logged.
void defaultOnForNewUser();

// Starts a new copy, then quits this one (after `beforeQuit`), or calls
// `onFailure`. Does nothing while a relaunch is under way.
void relaunch(const Purpose& purpose, std::optional<SettingsTab> reopenSettings = std::nullopt,
              std::function<void()> beforeQuit = {}, std::function<void()> onFailure = {});

// This process's relaunch note, taken from the settings at first use.
std::optional<RelaunchNote> relaunched();
// True when the agent started this copy.
bool launchedByAgent();

// From now on SIGTERM is an ordinary quit, handled on the main thread.
void treatSIGTERMAsQuit();
// Moves a user of the old login item to the agent.
void migrateFromLoginItem();

// The settings tab a relaunch asked to reopen: taken from
// "reopenSettingsTab" (removed in any case) when it names a known tab and
// is less than 60 s old.
std::optional<SettingsTab> takeReopenSettingsTab(Defaults& defaults, const QDateTime& now);
// Writes the "reopenSettingsTab" note.
void noteReopenSettings(SettingsTab tab, Defaults& defaults, const QDateTime& now);

// A relaunch note read from the settings, when valid at `now`.
std::optional<RelaunchNote> parseRelaunchNote(const std::optional<QJsonObject>& note, const QDateTime& now);
QJsonObject relaunchNote(const Purpose& purpose, qint32 pid, const QDateTime& now);

// Tests: forgets the process-wide state (relaunch and hand-off flags, the
// relaunch note) and restores the terminate action.
void resetForTesting();
// Tests: what asking the application to terminate does.
void setTerminateActionForTesting(std::function<void()> action);

} // namespace KeepAlive
