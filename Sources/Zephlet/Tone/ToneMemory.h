#pragma once

#include <QString>

#include <optional>
#include <utility>

#include "Zephlet/Core/Tone.h"

class Prefs;

// The tone per target application. A mail client starts in the business
// tone, every other application in the chat tone; a choice is remembered
// for its application under "toneByApp". In a browser the choice lasts
// only while the user stays in that browser and is never stored. One per
// input bar model; main thread.
class ToneMemory {
public:
    explicit ToneMemory(Prefs& prefs);

    Prefs& prefs() const { return m_prefs; }
    // The tone picked in a browser since the start, with that browser.
    const std::optional<std::pair<QString, Tone>>& browserPick() const { return m_browserPick; }

    // The tone to use for an application (none: chat).
    Tone tone(const std::optional<QString>& bundleID) const;
    // Remembers a choice. Nothing for no application or for this program
    // itself; a browser's choice stays in memory.
    void set(Tone tone, const std::optional<QString>& bundleID);
    // Forgets a browser pick that belongs to another application.
    void targetChanged(const std::optional<QString>& bundleID);

private:
    Prefs& m_prefs;
    std::optional<std::pair<QString, Tone>> m_browserPick;
};
