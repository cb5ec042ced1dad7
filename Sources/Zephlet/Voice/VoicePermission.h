#pragma once

#include <QString>
#include <QStringList>

#include <optional>

#include "Foundation/Async.h"

namespace Platform {
class AudioInput;
}

// Whether dictation may record. On Linux the microphone is the sound
// server's to allow (a server that refuses this program's connection);
// speech recognition runs in this process and is always allowed.
namespace VoicePermission {

enum class Kind { microphone, speech };
QString rawValue(Kind kind); // "microphone", "speech"

// `noMicrophone`: no sound server answered in time.
struct Step {
    enum class Case { denied, ready, ask, noMicrophone };
    Case value = Case::ready;
    Kind kind = Kind::microphone; // denied only

    static Step denied(Kind k) { return {Case::denied, k}; }
    static Step ready() { return {Case::ready, Kind::microphone}; }
    static Step ask() { return {Case::ask, Kind::microphone}; }
    static Step noMicrophone() { return {Case::noMicrophone, Kind::microphone}; }
    bool operator==(const Step& other) const {
        return value == other.value && (value != Case::denied || kind == other.kind);
    }
};

// Asks the sound server, blocking up to its connection deadline: only on
// the microphone queue.
Step current(Platform::AudioInput& input);
// current() on the microphone queue, so that a sound server slow to answer
// never holds the main thread.
Task<Step> check(Platform::AudioInput& input);
// Nothing is left undecided on Linux: the platform microphone's step.
Task<Step> ask();
// Opens the desktop's sound settings for the microphone; nothing for
// speech or on other desktops.
void openSettings(Kind kind);
// The program and arguments that open them, by $XDG_CURRENT_DESKTOP.
std::optional<QStringList> settingsCommand(Kind kind, const QString& desktop);

} // namespace VoicePermission
