#pragma once

#include <QDateTime>

#include <optional>

#include "Zephlet/Settings/SettingsTab.h"

class Defaults;

// The keep-alive agent and the single-instance rule. Stand-in until the
// keep-alive agent arrives: every copy may run and no agent is registered;
// SIGTERM as a quit and the reopen-settings note work already.
namespace KeepAlive {

// Whether this copy may go on running.
bool startupShouldContinue(bool debugLaunch);
// From now on SIGTERM is an ordinary quit, handled on the main thread.
void treatSIGTERMAsQuit();
// Moves a user of the old login item to the agent (no login item here).
void migrateFromLoginItem();
// The settings tab a relaunch asked to reopen: taken from "reopenSettingsTab"
// (removed in any case) when it names a known tab and is less than 60 s old.
std::optional<SettingsTab> takeReopenSettingsTab(Defaults& defaults, const QDateTime& now);
// Writes the "reopenSettingsTab" note.
void noteReopenSettings(SettingsTab tab, Defaults& defaults, const QDateTime& now);
// Switches keep-alive on once per user (no agent yet: nothing to switch).
void defaultOnForNewUser();

} // namespace KeepAlive
