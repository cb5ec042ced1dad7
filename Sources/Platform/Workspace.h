#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <optional>

namespace Platform {

struct RunningApplication {
    qint32 pid = 0;
    QString bundleID; // empty when unknown
    QString name;     // the name users see
    bool operator==(const RunningApplication&) const = default;
};

// The running applications.
class Workspace {
public:
    virtual ~Workspace() = default;
    virtual QList<RunningApplication> runningApplications() const = 0;
    // The application that has the keyboard focus, when known.
    virtual std::optional<RunningApplication> frontmostApplication() const = 0;
    // This program's process id.
    virtual qint32 currentProcessID() const = 0;

    std::optional<RunningApplication> application(qint32 pid) const {
        for (const RunningApplication& app : runningApplications())
            if (app.pid == pid) return app;
        return std::nullopt;
    }
};

} // namespace Platform
