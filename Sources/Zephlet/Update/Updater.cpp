#include "Zephlet/Update/Updater.h"

void Updater::start() {}

std::function<void()>& Updater::onChange() {
    static std::function<void()> callback = [] {};
    return callback;
}
