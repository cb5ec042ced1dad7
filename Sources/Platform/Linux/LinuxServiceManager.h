#pragma once

#include <QStringList>

#include <functional>

#include "Platform/ServiceManager.h"

namespace Platform::Linux {

// The agent as a systemd user service named after its label
// ("<label>.service" under $XDG_CONFIG_HOME/systemd/user), managed with
// systemctl --user. It starts this executable with XPC_SERVICE_NAME set to
// the label, belongs to the graphical session, and is restarted only when
// the copy did not quit by itself. Where no systemd user manager runs, the
// agent is an XDG autostart entry "<label>.desktop" instead (it starts the
// program at login, and registering or kickstarting starts a copy).
//
// The login item is the autostart entry "zephlet.desktop".
//
// Kickstarting first points the agent at this executable when its unit or
// entry names another (and restarts the service then), so the agent and
// the next login start the program the user runs now.
//
// Every command runs with an argument list, never through a shell, and is
// bounded by a time-out. Failures carry the command's exit status and its
// error output.
class LinuxServiceManager final : public ServiceManager {
public:
    struct CommandResult {
        // Nothing when the command could not be started; -1 when it crashed
        // or ran out of time.
        std::optional<int> exitStatus;
        QString standardOutput;
        QString standardError;
    };

    // What the manager works with, so tests can stand in for the system.
    struct Host {
        QString configHome; // $XDG_CONFIG_HOME or ~/.config
        QString executable; // this program
        bool userManager = false;
        // Display variables set in this process, for the service to inherit.
        QStringList displayVariables;
        std::function<CommandResult(const QString& program, const QStringList& arguments)> run;
        // Without a user manager: whether a copy started as the agent runs
        // in this session, and starting one.
        std::function<bool(const QString& label)> agentCopyRunning;
        std::function<bool(const QString& label)> startAgentCopy;

        static Host system();
    };

    static constexpr qint64 kCannotRun = -1;
    static constexpr qint64 kCannotWrite = -2;
    static constexpr qint64 kUnusablePath = -3;

    LinuxServiceManager() : LinuxServiceManager(Host::system()) {}
    explicit LinuxServiceManager(Host host);

    ServiceStatus agentStatus(const QString& label) const override;
    std::optional<ServiceError> registerAgent(const QString& label) override;
    std::optional<ServiceError> unregisterAgent(const QString& label) override;
    std::optional<int> kickstartAgent(const QString& label) override;
    ServiceStatus loginItemStatus() const override;
    std::optional<ServiceError> unregisterLoginItem() override;

    QString unitPath(const QString& label) const;
    QString autostartPath(const QString& name) const;

    // The unit file's text, or nothing when the path cannot be written
    // into one (a line break in it).
    static std::optional<QString> unitText(const QString& executable, const QString& label);
    // The autostart entry's text for the agent, or nothing as above.
    static std::optional<QString> agentEntryText(const QString& executable, const QString& label);
    // One argument quoted for a unit's ExecStart=.
    static std::optional<QString> quoteForUnit(const QString& argument);
    // One argument quoted for a desktop entry's Exec= key.
    static std::optional<QString> quoteForDesktopEntry(const QString& argument);
    // Whether an autostart entry's text leaves it switched on.
    static bool entryEnabled(const QString& text);

private:
    // The agent runs the program that runs now: a unit or entry left by
    // another copy of it (the build folder's, before it was installed) is
    // rewritten to start this one. Whether it was.
    bool pointAgentHere(const QString& label);
    std::optional<ServiceError> systemctl(const QStringList& arguments, QString* output = nullptr) const;
    void importDisplay() const;

    Host m_host;
};

} // namespace Platform::Linux
