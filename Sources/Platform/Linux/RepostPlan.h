#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "Platform/Linux/XcbKeyboardMap.h"

namespace Platform::Linux {

// One key posted again as the user typed it: what to press, let go and
// switch around its press so that the application reads the same
// modifiers and layout group, and what undoes that after its release.
// Pure: XTestKeys carries the steps out.
struct RepostPlan {
    struct Step {
        enum class Kind : std::uint8_t { press, release, lockGroup };
        Kind kind = Kind::press;
        std::uint8_t value = 0; // the X key code, or the group
        bool operator==(const Step&) const = default;
    };
    // Before the key's press.
    std::vector<Step> before;
    // After the key's release: the modifiers pressed for it let go, the
    // user's held ones let go for it pressed again, the group put back.
    std::vector<Step> after;
};

// The keyboard as it is just before the post.
struct KeyboardNow {
    // Keys down (the server's key-map bitmap, one bit per key code).
    std::array<std::uint8_t, 32> down{};
    // The group in effect and the locked one (put back afterwards).
    int group = 0;
    int lockedGroup = 0;

    bool isDown(std::uint8_t xKey) const { return down[xKey / 8] & (1u << (xKey % 8)); }
};

// `modifiers`: the core mask the key was typed with; `group`: its layout
// group (none: whatever is in effect); `toggles`: modifier bits of locks
// (Caps Lock, Num Lock), which are never pressed or let go for a post.
RepostPlan planRepost(std::uint16_t modifiers, std::optional<int> group,
                      const std::vector<XcbKeyboardMap::ModifierKey>& modifierKeys, const KeyboardNow& now,
                      std::uint16_t toggles);

} // namespace Platform::Linux
