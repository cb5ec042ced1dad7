#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "Platform/Linux/RepostPlan.h"

#include "Platform/SyntheticKeys.h"

namespace Platform::Linux {

// What this program posted lately, so that the key tap can give its own
// keys back their user-data field: X11 carries no such field, and events
// made with XTest look like typed ones to every other client. The tap
// matches a key from the XTEST device against this ledger.
class OwnKeyLedger {
public:
    static OwnKeyLedger& shared();
    void record(std::uint8_t xKey, bool press, std::int64_t userData, double at);
    // The user-data of the oldest matching post of the last two seconds,
    // which is then used up; none when this program posted no such key.
    std::optional<std::int64_t> take(std::uint8_t xKey, bool press, double now);
    // The same for the hot keys' own reading, which uses up its own copy:
    // whether this program posted the key in the last 0.3 s (so it
    // triggers no hot key).
    bool takeForHotKeys(std::uint8_t xKey, bool press, double now);
    static double now();

private:
    struct Entry {
        std::uint8_t xKey;
        bool press;
        std::int64_t userData;
        double at;
    };
    static std::optional<std::int64_t> takeFrom(std::deque<Entry>& entries, std::uint8_t xKey, bool press,
                                                double now, double maxAge);
    std::mutex m_lock;
    std::deque<Entry> m_entries;
    std::deque<Entry> m_hotKeyEntries;
};

// Synthetic keys through XTest on Qt's connection. A key the user typed
// (one with its native key) is posted as that X key code with the
// modifiers and layout group it was typed with, never looked up again from
// a character, so every layout (AltGr levels, a second group) types the
// same. A key the program makes up is its key code's keysym on the
// current map, else the key at that place of the keyboard. A key-down first
// lets go of modifier keys the user still holds and the event does not
// carry (a paste typed while Alt is down pastes nothing), presses the ones
// it carries, and locks its group; its key-up undoes all that, pressing the
// user's held modifiers again (RepostPlan). Without X11 nothing is posted.
class XTestKeys final : public SyntheticKeys {
public:
    // The user-data the program's own keys carry (its four-character
    // tag); the paste keystroke the platform types itself carries it too.
    static constexpr std::int64_t programTag = ('Z' << 24) | ('p' << 16) | ('h' << 8) | 'l';

    bool post(const KeyEvent& event) override;
    // Types the desktop's paste keystroke (Ctrl+V) as the program's own.
    bool postPasteKeystroke();

private:
    std::mutex m_lock;
    // What undoes a key-down's modifiers and group, by its X key code.
    std::map<std::uint8_t, std::vector<RepostPlan::Step>> m_afterRelease;
    // The modifier keys this program pressed or let go lately: down or
    // not, and when.
    std::map<std::uint8_t, std::pair<bool, double>> m_faked;
};

} // namespace Platform::Linux
