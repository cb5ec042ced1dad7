#pragma once

#include <QString>
#include <QStringView>

#include <optional>
#include <vector>

#include "Platform/SystemShortcuts.h"

// The desktop's own key bindings as its settings hold them, read from
// text (pure functions; DesktopShortcutSource reads the live settings):
//
// - GNOME and Cinnamon keep theirs in GSettings: one line per key,
//   "schema key value", the value in GVariant's text form (a string or a
//   list of strings of GTK accelerators such as '<Primary><Alt>t'), as
//   `gsettings list-recursively` prints them.
// - KDE keeps its global shortcuts in kglobalshortcutsrc: groups of
//   "action=current,default,description" lines, the current shortcuts
//   separated by tabs ("Ctrl+Alt+T", "Meta+E"; "none" for none).
//
// Each binding comes out in the program's key codes and hot-key modifier
// bits (Ctrl control, Alt option, Super or Meta command); a key the program
// has no code for is left out.
namespace Platform::Linux::DesktopShortcuts {

std::optional<SystemShortcut> fromAccelerator(QStringView accelerator);
std::optional<SystemShortcut> fromKeySequence(QStringView sequence);
std::vector<SystemShortcut> fromGSettings(const QString& listing);
std::vector<SystemShortcut> fromKdeGlobalShortcuts(const QString& file);

} // namespace Platform::Linux::DesktopShortcuts
