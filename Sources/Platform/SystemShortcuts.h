#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace Platform {

// One of the desktop's own keyboard shortcuts as the system lists it; any
// part may be missing.
struct SystemShortcut {
    std::optional<bool> enabled;
    // The program's key codes; 65535 stands for a shortcut without a key.
    std::optional<std::int64_t> keyCode;
    // Hot-key modifier bits (HotKeyModifiers), the fn bit included.
    std::optional<std::int64_t> modifiers;
};

// The desktop's own keyboard shortcuts.
class SystemShortcuts {
public:
    virtual ~SystemShortcuts() = default;
    // Nothing when the list cannot be read.
    virtual std::optional<std::vector<SystemShortcut>> systemShortcuts() const = 0;
    // Whether another program holds the combination (program key code,
    // hot-key modifier bits) now, found by trying to take it; the
    // program's own hot keys do not count. False where that cannot be
    // tried.
    virtual bool heldElsewhere(std::uint32_t keyCode, std::uint32_t modifiers) {
        (void)keyCode;
        (void)modifiers;
        return false;
    }
};

} // namespace Platform
