#pragma once

#include <QString>

#include <optional>

class QWidget;

// The debug snapshot harness. With "--snapshot <folder>" among the launch
// arguments, windows save pictures of themselves into that folder and the
// application delegate saves text dumps of the program's on-screen
// windows; without it every call does nothing.
namespace Snapshot {

// The folder given after the first "--snapshot" that has a following
// argument, created with its parents (a failure is ignored); nothing
// without one.
std::optional<QString> directory();
// A snapshot run that window code should serve: a folder is set and
// "--drive" is absent (an outside driver then runs the windows).
bool isActive();

// Saves a PNG picture of `window` as <name>.png after `seconds`, on the
// main loop. The window and name are taken now.
void save(QWidget* window, const QString& name, double seconds);
// Writes <name>.txt, a dump of the program's on-screen windows, 0.4 s
// from now; `inputBar` is the bar's window, when there is one.
void saveState(const QString& name, QWidget* inputBar);

// The dump text itself (tests).
QString stateText(QWidget* inputBar, bool* barOnScreen = nullptr);

} // namespace Snapshot
