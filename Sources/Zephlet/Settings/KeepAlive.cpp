#include "Zephlet/Settings/KeepAlive.h"

#include <QJsonValue>

#include <cmath>
#include <limits>

#include "Platform/Platform.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Log.h"
#include "Zephlet/Core/Termination.h"

namespace KeepAlive {

namespace {

const QString kPid = QStringLiteral("pid");
const QString kAt = QStringLiteral("at");
const QString kOnboarding = QStringLiteral("onboarding");
const QString kTab = QStringLiteral("tab");
const QString kServiceErrorDomain = QStringLiteral("ServiceManagement");

// Asks the application to terminate exactly as a Quit command does.
std::function<void()> defaultTerminate() {
    return [] { Termination::request(); };
}

struct State {
    bool relaunching = false;
    bool turningOff = false;
    bool relaunchedRead = false;
    std::optional<RelaunchNote> relaunched;
    std::function<void()> terminate = defaultTerminate();
};

State& state() {
    static State s;
    return s;
}

double secondsSince1970(const QDateTime& t) { return double(t.toMSecsSinceEpoch()) / 1000.0; }

bool fresh(const QJsonValue& at, const QDateTime& now, double seconds) {
    return at.isDouble() && std::fabs(secondsSince1970(now) - at.toDouble()) < seconds;
}

// A whole number within the 32-bit pid range.
std::optional<qint32> pidValue(const QJsonValue& value) {
    if (!value.isDouble()) return std::nullopt;
    const double v = value.toDouble();
    if (std::floor(v) != v || v < double(std::numeric_limits<qint32>::min()) ||
        v > double(std::numeric_limits<qint32>::max()))
        return std::nullopt;
    return static_cast<qint32>(v);
}

DomainError domainError(const Platform::ServiceError& e) { return DomainError{kServiceErrorDomain, e.code, e.message}; }

bool agentEnabled() { return Platform::serviceManager().agentStatus(kAgentLabel) == Platform::ServiceStatus::enabled; }

void postChanged() { Q_EMIT Notifier::shared().changed(); }

void askToTerminate() {
    if (state().terminate) state().terminate();
}

// The agent's copy just started because another copy switched keep-alive
// on: that copy runs (it is among `pids`), or it has quit since. A copy the
// user quit takes the copy it started with it, however slowly that one
// started: a quit is never undone by a copy still on its way up.
bool justRegistered(const QList<qint32>& pids, qint32 me) {
    Defaults& defaults = Defaults::standard();
    const std::optional<QJsonObject> note = defaults.dictionary(kAgentRegisteredBy);
    defaults.remove(kAgentRegisteredBy);
    if (!note) return false;
    const std::optional<qint32> pid = pidValue(note->value(kPid));
    if (!pid || !fresh(note->value(kAt), Platform::clock().now(), kRegisteredNoteSeconds)) return false;
    return *pid != me && (pids.contains(*pid) || !Platform::processTable().isRunningCopy(*pid));
}

bool kickstartAgent() {
    const std::optional<int> status = Platform::serviceManager().kickstartAgent(kAgentLabel);
    if (!status) return false;
    Log::event(QStringLiteral("keep_alive_kickstart"), {{QStringLiteral("status"), QString::number(*status)}});
    return *status == 0;
}

// Waits up to `within` seconds, serving events, for a copy other than
// `besides` to run. Checks at least once.
bool otherCopyAppears(qint32 besides, double within) {
    Platform::ProcessTable& processes = Platform::processTable();
    Platform::Clock& clock = Platform::clock();
    const double deadline = clock.monotonic() + within;
    for (;;) {
        for (qint32 pid : processes.runningCopies())
            if (pid != besides) return true;
        if (clock.monotonic() >= deadline) return false;
        Platform::scheduler().blockFor(kPollSeconds, true);
    }
}

// A copy that runs without the single-instance lock (the copy before it,
// or one it closes, is still on its way out) takes it once that one has
// gone, so that a copy started later sees that this one runs.
void takeLockWhenFree() {
    auto timer = std::make_shared<Platform::TimerHandle>();
    *timer = Platform::scheduler().every(kLockRetrySeconds, [timer] {
        if (Platform::processTable().takeInstanceLock() != Platform::InstanceLock::heldByOther) timer->cancel();
    });
}

// Registers the agent, whose copy starts at once, and leaves it the note
// that this copy started it: that copy gives way to this one, and quits
// too when this one was quit before it could look.
std::optional<Platform::ServiceError> registerAgentFromHere() {
    Defaults& defaults = Defaults::standard();
    defaults.set(kAgentRegisteredBy, QJsonObject{{kPid, Platform::processTable().currentPid()},
                                                 {kAt, secondsSince1970(Platform::clock().now())}});
    // The agent's copy reads the note from disk.
    defaults.flush();
    return Platform::serviceManager().registerAgent(kAgentLabel);
}

// Run by the handing-off copy just before it quits.
void unregisterAgent() {
    if (auto e = Platform::serviceManager().unregisterAgent(kAgentLabel)) {
        Log::event(QStringLiteral("launch_at_login_error"), {{QStringLiteral("error"), Log::error(domainError(*e))},
                                                             {QStringLiteral("by"), QStringLiteral("handoff")}});
    }
    Log::event(QStringLiteral("keep_alive"),
               {{QStringLiteral("on"), Log::flag(agentEnabled())}, {QStringLiteral("by"), QStringLiteral("handoff")}});
}

} // namespace

Notifier& Notifier::shared() {
    static Notifier instance;
    return instance;
}

QString roleName(Role role) {
    switch (role) {
    case Role::run: return QStringLiteral("run");
    case Role::handOverToAgent: return QStringLiteral("handOverToAgent");
    case Role::runAndCloseOthers: return QStringLiteral("runAndCloseOthers");
    case Role::quit: return QStringLiteral("quit");
    }
    return QStringLiteral("run");
}

Role decideRole(bool debugLaunch, bool byAgent, qsizetype others, bool yield, bool agentOn) {
    if (debugLaunch) return Role::run;
    if (byAgent) {
        if (yield) return Role::quit;
        return others == 0 ? Role::run : Role::runAndCloseOthers;
    }
    if (agentOn) return Role::handOverToAgent;
    if (others > 0) return Role::quit;
    return Role::run;
}

QString Purpose::loggedReason() const {
    switch (kind) {
    case Kind::uiLanguage: return QStringLiteral("ui_language");
    case Kind::keepAliveOff: return QStringLiteral("keep_alive_off");
    case Kind::onboarding: return reason;
    }
    return {};
}

bool launchedByAgent() {
    return Platform::processTable().environmentValue(kServiceNameVariable) == std::optional<QString>(kAgentLabel);
}

std::optional<RelaunchNote> relaunched() {
    State& s = state();
    if (!s.relaunchedRead) {
        s.relaunchedRead = true;
        Defaults& defaults = Defaults::standard();
        const std::optional<QJsonObject> note = defaults.dictionary(kRelaunchedFrom);
        defaults.remove(kRelaunchedFrom);
        s.relaunched = parseRelaunchNote(note, Platform::clock().now());
    }
    return s.relaunched;
}

std::optional<RelaunchNote> parseRelaunchNote(const std::optional<QJsonObject>& note, const QDateTime& now) {
    if (!note || note->isEmpty()) return std::nullopt;
    const std::optional<qint32> pid = pidValue(note->value(kPid));
    if (!pid || !fresh(note->value(kAt), now, kRelaunchNoteSeconds)) return std::nullopt;
    const QJsonValue onboarding = note->value(kOnboarding);
    return RelaunchNote{*pid, onboarding.isBool() && onboarding.toBool()};
}

QJsonObject relaunchNote(const Purpose& purpose, qint32 pid, const QDateTime& now) {
    return QJsonObject{{kPid, pid}, {kAt, secondsSince1970(now)}, {kOnboarding, purpose.isOnboarding()}};
}

bool startupShouldContinue(bool debugLaunch) {
    Platform::ProcessTable& processes = Platform::processTable();
    Platform::Clock& clock = Platform::clock();
    const qint32 me = processes.currentPid();
    const std::optional<RelaunchNote> note = relaunched();

    if (note) {
        const double deadline = clock.monotonic() + kOldCopyWaitSeconds;
        while (processes.isRunningCopy(note->pid) && clock.monotonic() < deadline)
            Platform::scheduler().blockFor(kPollSeconds, false);
        Log::event(QStringLiteral("relaunched"),
                   {{QStringLiteral("old_gone"), Log::flag(!processes.isRunningCopy(note->pid))}});
    }

    // Taken before the others are counted: a copy that holds it started
    // no later than any copy it sees.
    const Platform::InstanceLock lock = processes.takeInstanceLock();
    const bool lockHeld = lock == Platform::InstanceLock::held;

    QList<qint32> others;
    for (qint32 pid : processes.runningCopies())
        if (pid != me && !(note && pid == note->pid)) others.append(pid);

    const bool byAgent = launchedByAgent();
    const bool yield = byAgent ? justRegistered(others, me) : false;
    const bool agentOn = !state().turningOff && agentEnabled();
    Role role = decideRole(debugLaunch, byAgent, others.size(), yield, agentOn);
    // Copies started at the same instant each see the others and would all
    // quit; the one that holds the lock is the one that runs.
    if (role == Role::quit && !byAgent && lockHeld) role = Role::run;

    Log::event(QStringLiteral("startup_role"), {{QStringLiteral("role"), roleName(role)},
                                                {QStringLiteral("by_agent"), Log::flag(byAgent)},
                                                {QStringLiteral("others"), QString::number(others.size())},
                                                {QStringLiteral("yield"), Log::flag(yield)}});

    if (role != Role::quit && lock == Platform::InstanceLock::heldByOther) takeLockWhenFree();
    switch (role) {
    case Role::run: return true;
    case Role::runAndCloseOthers:
        for (qint32 pid : others)
            processes.requestTerminate(pid);
        return true;
    case Role::quit: return false;
    case Role::handOverToAgent: {
        // The agent's copy closes this one with SIGTERM while it waits;
        // that must already be an orderly quit.
        treatSIGTERMAsQuit();
        // Without the agent this copy runs after all, unless another copy
        // holds the lock (it runs, or is starting beside this one).
        if (!kickstartAgent()) return lock != Platform::InstanceLock::heldByOther;
        const bool up = otherCopyAppears(me, kAgentWaitSeconds);
        Log::event(QStringLiteral("keep_alive_handover"), {{QStringLiteral("agent_up"), Log::flag(up)}});
        return !up;
    }
    }
    return true;
}

bool isOn() { return !state().turningOff && agentEnabled(); }

std::optional<DomainError> set(bool on) {
    State& s = state();
    Platform::ServiceManager& services = Platform::serviceManager();
    std::optional<DomainError> failure;
    bool changedService = false;

    if (on) {
        if (!s.turningOff) {
            if (auto e = registerAgentFromHere())
                failure = domainError(*e);
            else
                changedService = true;
        }
    } else if (!s.turningOff && agentEnabled() && launchedByAgent()) {
        // This copy runs under the agent and cannot unregister it: a free
        // copy takes over, and this one unregisters the agent as it quits.
        if (s.relaunching) {
            Log::event(QStringLiteral("keep_alive_handoff"),
                       {{QStringLiteral("skipped"), QStringLiteral("relaunching")}});
        } else {
            s.turningOff = true;
            Log::event(QStringLiteral("keep_alive_handoff"));
            relaunch(
                Purpose::keepAliveOff(), SettingsTab::general, [] { unregisterAgent(); },
                [] {
                    state().turningOff = false;
                    postChanged();
                });
        }
    } else {
        if (auto e = services.unregisterAgent(kAgentLabel))
            failure = domainError(*e);
        else
            changedService = true;
    }

    if (changedService) Log::event(QStringLiteral("keep_alive"), {{QStringLiteral("on"), Log::flag(isOn())}});
    postChanged();
    return failure;
}

void defaultOnForNewUser() {
    Defaults& defaults = Defaults::standard();
    if (defaults.boolValue(kLaunchAtLoginDefaulted) == true) return;
    defaults.setBool(kLaunchAtLoginDefaulted, true);
    if (auto e = set(true)) {
        Log::event(QStringLiteral("launch_at_login_error"),
                   {{QStringLiteral("error"), Log::error(*e)}, {QStringLiteral("by"), QStringLiteral("onboarding")}});
    }
}

void relaunch(const Purpose& purpose, std::optional<SettingsTab> reopenSettings, std::function<void()> beforeQuit,
              std::function<void()> onFailure) {
    State& s = state();
    if (s.relaunching) return;
    s.relaunching = true;
    Log::event(QStringLiteral("relaunch"), {{QStringLiteral("reason"), purpose.loggedReason()}});

    Defaults& defaults = Defaults::standard();
    const QDateTime now = Platform::clock().now();
    defaults.set(kRelaunchedFrom, relaunchNote(purpose, Platform::processTable().currentPid(), now));
    if (reopenSettings) noteReopenSettings(*reopenSettings, defaults, now);
    // The new copy reads the notes from disk as it starts.
    defaults.flush();

    // The new copy is a free one, even when the agent started this copy.
    Platform::processTable().startNewCopy(
        {kServiceNameVariable},
        [beforeQuit = std::move(beforeQuit), onFailure = std::move(onFailure)](std::optional<QString> error) {
            if (error) {
                Defaults& d = Defaults::standard();
                d.remove(kRelaunchedFrom);
                d.remove(kReopenSettingsTab);
                state().relaunching = false;
                Log::event(QStringLiteral("relaunch_error"),
                           {{QStringLiteral("error"), Log::error(DomainError{QStringLiteral("Relaunch"), 1, *error})}});
                if (onFailure) onFailure();
                return;
            }
            if (beforeQuit) beforeQuit();
            askToTerminate();
        });
}

void treatSIGTERMAsQuit() {
    // Replaces any earlier handler; the request arrives on the main thread.
    Platform::processSignals().onTerminationRequest([](int) { askToTerminate(); });
}

void migrateFromLoginItem() {
    Platform::ServiceManager& services = Platform::serviceManager();
    if (services.loginItemStatus() != Platform::ServiceStatus::enabled) return;
    std::optional<Platform::ServiceError> e = services.unregisterLoginItem();
    if (!e) e = registerAgentFromHere();
    if (e) {
        Log::event(QStringLiteral("keep_alive_migrate_error"),
                   {{QStringLiteral("error"), Log::error(domainError(*e))}});
        return;
    }
    Log::event(QStringLiteral("keep_alive_migrated"));
}

std::optional<SettingsTab> takeReopenSettingsTab(Defaults& defaults, const QDateTime& now) {
    const std::optional<QJsonObject> note = defaults.dictionary(kReopenSettingsTab);
    defaults.remove(kReopenSettingsTab);
    if (!note) return std::nullopt;
    const QJsonValue tab = note->value(kTab);
    if (!tab.isString() || !fresh(note->value(kAt), now, kReopenNoteSeconds)) return std::nullopt;
    return SettingsTabs::fromRawValue(tab.toString());
}

void noteReopenSettings(SettingsTab tab, Defaults& defaults, const QDateTime& now) {
    defaults.set(kReopenSettingsTab, QJsonObject{{kTab, SettingsTabs::rawValue(tab)}, {kAt, secondsSince1970(now)}});
}

void resetForTesting() { state() = State{}; }

void setTerminateActionForTesting(std::function<void()> action) { state().terminate = std::move(action); }

} // namespace KeepAlive
