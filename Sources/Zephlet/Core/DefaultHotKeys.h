#pragma once

#include <QList>

#include <functional>
#include <optional>

#include "Zephlet/Core/HotKey.h"

class Defaults;

// The combinations a hot key takes when the user never chose one. On this
// desktop Ctrl is the key every application uses for its own commands
// (Save, Find, Paste, New tab), so no default may be a combination that
// applications or the desktop use: each hot key has a short list of
// candidates, and a candidate the desktop binds or another client holds
// gives way to the next.
namespace DefaultHotKeys {

// The candidates for `id`, best first. No two hot keys share one.
const QList<KeyCombo>& candidates(HotKeyID id);
// Whether `combo` is one of `id`'s candidates (the key text is not
// compared): a combination the program chose, which it may move.
bool isCandidate(HotKeyID id, const KeyCombo& combo);
// Combinations that applications or the usual desktops take for
// themselves: no modifier or Shift alone; Ctrl or Ctrl+Shift with any key;
// Alt or Alt+Shift with any key (menus, window switching); Super or
// Super+Shift with any key (the desktop's own); Ctrl+Alt with T (a
// terminal), L (lock), D (desktop), Delete, Backspace, Tab, Escape, the
// arrows and the function keys (virtual terminals).
bool usedByApplications(const KeyCombo& combo);
// The first candidate of `id` after `after` (or the first of all) that
// `taken` does not refuse; nothing when every later one is taken.
std::optional<KeyCombo> next(HotKeyID id, const std::optional<KeyCombo>& after,
                             const std::function<bool(const KeyCombo&)>& taken);
// Combinations earlier versions wrote as defaults that applications use;
// a stored one is replaced by the first candidate when settings load.
bool isRetiredDefault(HotKeyID id, const KeyCombo& combo);

// A retired default and the combination that took its place.
struct Retired {
    HotKeyID id;
    KeyCombo from;
    KeyCombo to;
    bool operator==(const Retired&) const = default;
};
// The user learnt the old key, so the copy that runs tells them once
// which key does its work now. The note waits in the settings until then:
// the copy that retired it may be one that quits at once.
void noteRetired(Defaults& defaults, const Retired& retired);
// The notes since the user was last told; taking them clears them.
QList<Retired> takeRetired(Defaults& defaults);

} // namespace DefaultHotKeys
