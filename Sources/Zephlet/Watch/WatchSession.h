#pragma once

#include <memory>

class Prefs;
class WatchController;

// The program's watch: a controller with the text reader, the overlay
// painting and the window stream, wired to the picker's windows on every
// screen, the selection outline over the watched pane and the notice
// panel, and its pipeline to the program's translators.
namespace WatchSession {

std::unique_ptr<WatchController> make(Prefs& prefs);

} // namespace WatchSession
