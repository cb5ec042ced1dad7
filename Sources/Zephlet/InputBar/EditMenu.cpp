#include "Zephlet/InputBar/EditMenu.h"

namespace {
bool gInstalled = false;
}

// Qt's line and text edits handle the platform's standard editing keys
// themselves, in every window, so there is no menu to add on this platform.
void EditMenu::install() { gInstalled = true; }

bool EditMenu::isInstalled() { return gInstalled; }
