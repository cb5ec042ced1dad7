#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Whether the desktop asks for less motion, for every window that slides,
// fades or blinks.
namespace DesktopMotion {

// The desktop's answer: under KDE its animation speed (AnimationDurationFactor
// in kdeglobals, "instant" being 0), elsewhere the GSettings key GNOME and
// the desktops built on it share (org.gnome.desktop.interface
// enable-animations). False where the desktop says nothing. Read again at
// most once a second (on the platform clock), so callers may ask per frame.
bool reduced();

// Whether a window may animate a change of its own (a dialog fitting its
// height): where the desktop does not ask for less motion, and never in the
// test program, which runs on virtual time.
bool animationsEnabled();

// --- The parts, for tests. ---

// The rule over what the desktop's settings say: `desktop` is
// XDG_CURRENT_DESKTOP (colon-separated names), `gnomeAnimations` the
// GSettings key (none without its schema), `kdeFactor` KDE's factor (none
// when no file sets it).
bool reducedBy(const QString& desktop, std::optional<bool> gnomeAnimations, std::optional<double> kdeFactor);
// KDE's animation factor from the first of these kdeglobals files that sets
// a readable one.
std::optional<double> kdeAnimationFactor(const QStringList& files);
// The kdeglobals files in the order KDE reads them: the user's
// ($XDG_CONFIG_HOME, else ~/.config), then each of $XDG_CONFIG_DIRS (else
// /etc/xdg).
QStringList kdeglobalsFiles();

} // namespace DesktopMotion
