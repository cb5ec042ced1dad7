#pragma once

// Interim: the settings issue builds the real hot-key values here.
#include <QString>
#include <cstdint>

enum class HotKeyID { inputBar, screenTranslate, watch, voice, nextTone };

struct KeyCombo {
    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;
    QString key;
    bool operator==(const KeyCombo&) const = default;
};
