#pragma once

#include <QString>

#include <optional>

// The engine an input-method framework (Fcitx 5, Fcitx 4, IBus) has
// selected now, asked over D-Bus with a short time-out. Main thread.
namespace Platform::Linux::InputMethodEngines {

struct Engine {
    QString framework; // "fcitx5", "fcitx", "ibus"
    QString name;      // the framework's own engine name
};

// The engine of the first framework that answers; none when none runs.
std::optional<Engine> current();

// The program's input-source identifier for an engine: the frameworks'
// plain keyboard layouts ("keyboard-us", "fcitx-keyboard-de",
// "xkb:us::eng") read as layouts, anything else as a composing input method.
QString sourceID(const Engine& engine);

} // namespace Platform::Linux::InputMethodEngines
