#pragma once

#include <QString>

// Where the program keeps its files, after the XDG base-directory rules.
namespace Paths {
// $XDG_CONFIG_HOME/zephlet (default ~/.config/zephlet). Not created.
QString configDir();
// $XDG_STATE_HOME/zephlet (default ~/.local/state/zephlet). Not created.
QString stateDir();
} // namespace Paths
