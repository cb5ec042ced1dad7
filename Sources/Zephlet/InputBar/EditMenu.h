#pragma once

// The usual editing shortcuts (undo, redo, cut, copy, paste, select all) for
// the text fields of the program's panels. Qt's text fields carry them
// already; installing makes sure every panel gets them.
namespace EditMenu {
void install();
bool isInstalled();
} // namespace EditMenu
