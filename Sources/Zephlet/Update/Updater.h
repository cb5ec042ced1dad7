#pragma once

#include <functional>

// The software-update hook. Stand-in until the update hook arrives: there
// is no update framework on this platform, so nothing starts.
namespace Updater {
// Starts the update framework once when the bundle is configured for it.
void start();
// Run when an update was found that the program should announce.
std::function<void()>& onChange();
} // namespace Updater
