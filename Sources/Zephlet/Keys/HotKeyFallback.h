#pragma once

#include <QList>
#include <QString>

#include <functional>

#include "Zephlet/Core/HotKey.h"
#include "Zephlet/Keys/HotKeyCenter.h"

class Prefs;

// Registers a hot key with the combination the settings hold. A
// combination the program chose itself (one of DefaultHotKeys' candidates)
// that the desktop binds, or whose registration is refused (another client
// grabs it), gives way to the next free candidate, which the settings then
// keep. A combination the user recorded is registered as it is.
namespace HotKeyFallback {

struct Move {
    HotKeyID id;
    KeyCombo from;
    KeyCombo to;
    QString why; // "desktop" (the desktop binds it) or "refused"
};

// True when `id` holds a registration afterwards. Each move is logged
// ("hotkey_default_moved") and handed to `moved`; a default with no free
// candidate left is logged as "hotkey_default_refused".
bool registerHotKey(HotKeyID id, Prefs& prefs, HotKeyCenter::Action action, HotKeyCenter::Action release,
                    const std::function<void(const Move&)>& moved);
// Whether the desktop's own shortcuts (read through HotKeyConflict) use
// the combination.
bool desktopBinds(const KeyCombo& combo);
// The notice for moved hot keys: each old and new combination.
QString notice(const QList<Move>& moves);

} // namespace HotKeyFallback
