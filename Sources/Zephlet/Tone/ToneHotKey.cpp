/*
 * Holds the failure record in a function-local static, returned by reference so that callers can
 * write it, and finds clashes by comparing against four combinations read from the preferences on
 * each call.
 */
#include "Zephlet/Tone/ToneHotKey.h"

#include "Zephlet/Core/Prefs.h"

namespace ToneHotKey {

std::optional<KeyCombo>& failed() {
    static std::optional<KeyCombo> combo;
    return combo;
}

bool clashes(const KeyCombo& combo, const Prefs& prefs) {
    for (HotKeyID other : {HotKeyID::inputBar, HotKeyID::screenTranslate, HotKeyID::watch, HotKeyID::voice}) {
        const KeyCombo taken = prefs.hotKey(other);
        if (taken.keyCode == combo.keyCode && taken.modifiers == combo.modifiers) return true;
    }
    return false;
}

} // namespace ToneHotKey
