#pragma once

#include "Platform/UpdateFramework.h"

// The program's answers to the update framework: the feed parameters, the
// record of an update about to be installed (the program never takes the
// installation over), gentle reminders, and the announcement of an update
// that the framework leaves to the program.
class UpdaterDelegate final : public Platform::UpdateDelegate {
public:
    QList<QMap<QString, QString>> feedParameters() override;
    bool willInstallUpdateOnQuit(const Platform::UpdateItem& item) override;
    void willInstallUpdate(const Platform::UpdateItem& item) override;
    bool supportsGentleScheduledUpdateReminders() override { return true; }
    bool standardUserDriverShouldHandleShowingScheduledUpdate(const Platform::UpdateItem& item,
                                                              bool immediateFocus) override;
    void standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate, const Platform::UpdateItem& item) override;
    void standardUserDriverDidReceiveUserAttention(const Platform::UpdateItem& item) override;
    void standardUserDriverWillFinishUpdateSession() override;
};
