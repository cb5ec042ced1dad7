#pragma once

// Whether the desktop wants windows animated. Views only.
namespace DesktopMotion {

// GNOME's "enable-animations" of org.gnome.desktop.interface where that
// settings schema is installed (read once per run); true elsewhere; never
// in the test program.
bool animationsEnabled();

} // namespace DesktopMotion
