#pragma once

#include <QString>

#include <optional>

namespace Platform {

enum class ServiceStatus { notRegistered, enabled };

struct ServiceError {
    qint64 code = 0;
    QString message;
    bool operator==(const ServiceError&) const = default;
};

// The per-user service manager that starts this program.
//
// The agent is a job labelled by the program. Once registered it starts
// this program's executable at once, at each login and when kickstarted;
// the copy it starts finds the label in its environment variable
// XPC_SERVICE_NAME. A copy that quits by itself is not started again.
//
// The login item is the older way the program started at login; it is only
// ever switched off now.
class ServiceManager {
public:
    virtual ~ServiceManager() = default;

    virtual ServiceStatus agentStatus(const QString& label) const = 0;
    virtual std::optional<ServiceError> registerAgent(const QString& label) = 0;
    virtual std::optional<ServiceError> unregisterAgent(const QString& label) = 0;
    // Starts the agent's copy unless it runs already. The exit status of the
    // request (0 when it went well), or nothing when it could not be made.
    virtual std::optional<int> kickstartAgent(const QString& label) = 0;

    virtual ServiceStatus loginItemStatus() const = 0;
    virtual std::optional<ServiceError> unregisterLoginItem() = 0;
};

} // namespace Platform
