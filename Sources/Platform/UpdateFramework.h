#pragma once

#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace Platform {

// One update the framework found.
struct UpdateItem {
    QString displayVersion;
    // The release notes as HTML, when the feed gives any.
    std::optional<QString> itemDescription;
};

// The program's answers to a software-update framework. The framework
// calls them on the main thread.
class UpdateDelegate {
public:
    virtual ~UpdateDelegate() = default;

    // Extra parameters of the feed request, each {"key": ..., "value": ...}.
    virtual QList<QMap<QString, QString>> feedParameters() = 0;
    // The update will be installed when the program quits; true means the
    // program takes the installation over (and installs at once).
    virtual bool willInstallUpdateOnQuit(const UpdateItem& item) = 0;
    // The update is being installed now.
    virtual void willInstallUpdate(const UpdateItem& item) = 0;
    virtual bool supportsGentleScheduledUpdateReminders() = 0;
    // Whether the framework's own interface shows an update a scheduled
    // check found.
    virtual bool standardUserDriverShouldHandleShowingScheduledUpdate(const UpdateItem& item, bool immediateFocus) = 0;
    virtual void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate, const UpdateItem& item) = 0;
    virtual void standardUserDriverDidReceiveUserAttention(const UpdateItem& item) = 0;
    virtual void standardUserDriverWillFinishUpdateSession() = 0;
};

// A running updater with its standard interface.
class UpdateController {
public:
    virtual ~UpdateController() = default;
    virtual void checkForUpdates() = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual void setAutomaticallyChecksForUpdates(bool on) = 0;
    virtual bool automaticallyDownloadsUpdates() const = 0;
    virtual void setAutomaticallyDownloadsUpdates(bool on) = 0;
};

// A software-update framework the application ships with.
class UpdateFramework {
public:
    virtual ~UpdateFramework() = default;
    // Makes the standard updater controller for the feed, signed with the
    // given public key, and starts the updater at once. The delegate must
    // outlive the controller.
    virtual std::unique_ptr<UpdateController> startUpdater(const QString& feedURL, const QString& publicKey,
                                                           UpdateDelegate& delegate) = 0;
};

} // namespace Platform
