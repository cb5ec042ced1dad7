#pragma once

#include <QString>

// The facts about this installation that travel with every feedback
// message, and the line that tells the user so. A value read when a form
// opens.
struct FeedbackInfo {
    enum class Edition { website, appStore };

    QString version; // "unknown" when the packaging names none
    QString build;   // "unknown" when the packaging names none
    Edition edition = Edition::website;
    QString os;      // the system's pretty name ("Debian GNU/Linux 13 (trixie)")
    QString osShort; // its version ("13")
    QString lang;    // the interface language code

    // Read from the packaging, the system and the interface language.
    static FeedbackInfo current();
    // "会附上：Zephlet <version>（官网版）· Linux <osShort> · <language>"
    QString summary() const;

    bool operator==(const FeedbackInfo&) const = default;
};
