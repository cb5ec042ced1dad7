#pragma once

#include <QList>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

#include "Platform/Subscription.h"

namespace Platform {

// How an application takes part in the desktop: an ordinary one with windows
// the user switches to, or a helper, agent or panel that the user does not
// type into as an application of its own.
enum class ActivationPolicy { regular, accessory };

struct RunningApplication {
    qint32 pid = 0;
    QString bundleID; // empty when unknown
    QString name;     // the name users see
    ActivationPolicy policy = ActivationPolicy::regular;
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
    // Runs `handler` on the main thread each time an application becomes
    // the frontmost one, until the subscription goes. A desktop that cannot
    // tell reports nothing (the default); watchers then rely on polling.
    virtual Subscription onActivation(std::function<void()> handler) {
        (void)handler;
        return {};
    }

    // Asks the desktop to bring the application's front window forward and
    // give it the keyboard, as when the user switches to it. False when the
    // application has no window or the desktop cannot be asked; the switch
    // itself may still take a moment (watch onActivation to know).
    virtual bool requestActivation(qint32 pid) {
        (void)pid;
        return false;
    }

    // What tells one installed build of the process's application from
    // another, so that what was learned of one build is not trusted for the
    // next; nothing when the desktop cannot tell (the default).
    virtual std::optional<QString> applicationVersion(qint32 pid) const {
        (void)pid;
        return std::nullopt;
    }
    // Whether one of this program's own windows holds the keyboard focus,
    // as the window system sees it now (the toolkit learns of a change only
    // later); nothing when the desktop cannot tell.
    virtual std::optional<bool> keyboardIsOwn() const { return std::nullopt; }

    std::optional<RunningApplication> application(qint32 pid) const {
        for (const RunningApplication& app : runningApplications())
            if (app.pid == pid) return app;
        return std::nullopt;
    }
};

} // namespace Platform
