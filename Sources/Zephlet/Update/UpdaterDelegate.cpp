/*
 * Passes the update framework's callbacks on to Updater, which holds the state. Installs are
 * recorded within the call, while changes to the announced version are posted to the scheduler. An
 * update left to the program is announced, and withdrawn once the user attends to it or the
 * session ends.
 */
#include "Zephlet/Update/UpdaterDelegate.h"

#include "Platform/Platform.h"
#include "Zephlet/Core/BundleInfo.h"
#include "Zephlet/Core/Defaults.h"
#include "Zephlet/Core/Prefs.h"
#include "Zephlet/Update/Updater.h"

QList<QMap<QString, QString>> UpdaterDelegate::feedParameters() {
    return Updater::feedParameters(BundleInfo::shortVersion(),
                                   Prefs::installMonth(Defaults::standard(), Platform::clock().now()));
}

bool UpdaterDelegate::willInstallUpdateOnQuit(const Platform::UpdateItem& item) {
    Updater::recordInstall(item);
    return false;
}

void UpdaterDelegate::willInstallUpdate(const Platform::UpdateItem& item) { Updater::recordInstall(item); }

bool UpdaterDelegate::standardUserDriverShouldHandleShowingScheduledUpdate(const Platform::UpdateItem&,
                                                                           bool immediateFocus) {
    // Without immediate focus the framework is told not to show the update itself.
    return immediateFocus;
}

void UpdaterDelegate::standardUserDriverWillHandleShowingUpdate(bool handleShowingUpdate,
                                                                const Platform::UpdateItem& item) {
    if (handleShowingUpdate) return;
    // The version is copied into the task, because `item` is a reference that may not outlive this
    // call.
    Platform::scheduler().post([version = item.displayVersion] { Updater::setAvailableVersion(version); });
}

void UpdaterDelegate::standardUserDriverDidReceiveUserAttention(const Platform::UpdateItem&) {
    Platform::scheduler().post([] { Updater::setAvailableVersion(std::nullopt); });
}

void UpdaterDelegate::standardUserDriverWillFinishUpdateSession() {
    Platform::scheduler().post([] { Updater::setAvailableVersion(std::nullopt); });
}
