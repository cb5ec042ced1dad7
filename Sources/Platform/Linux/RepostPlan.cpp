#include "Platform/Linux/RepostPlan.h"

#include <algorithm>

namespace Platform::Linux {

RepostPlan planRepost(std::uint16_t modifiers, std::optional<int> group,
                      const std::vector<XcbKeyboardMap::ModifierKey>& modifierKeys, const KeyboardNow& now,
                      std::uint16_t toggles) {
    using Step = RepostPlan::Step;
    RepostPlan plan;
    const std::uint16_t wanted = std::uint16_t(modifiers & 0xFF & ~toggles);
    std::uint16_t held = 0;
    for (const auto& m : modifierKeys)
        if (!(m.mask & toggles) && now.isDown(m.keyCode)) held |= m.mask;

    std::vector<std::uint8_t> letGo;
    std::vector<std::uint8_t> pressed;
    // Held modifiers the key was not typed with: a paste typed while Alt
    // is down would be Alt+Ctrl+V. They are pressed again afterwards, so
    // the user's own next key still has them.
    for (const auto& m : modifierKeys) {
        if ((m.mask & toggles) || (m.mask & wanted) || !now.isDown(m.keyCode)) continue;
        if (std::find(letGo.begin(), letGo.end(), m.keyCode) != letGo.end()) continue;
        letGo.push_back(m.keyCode);
        plan.before.push_back({Step::Kind::release, m.keyCode});
    }
    // Modifiers the key was typed with and nobody holds now.
    for (int bit = 0; bit < 8; ++bit) {
        const std::uint16_t mask = std::uint16_t(1u << bit);
        if (!(wanted & mask) || (held & mask)) continue;
        for (const auto& m : modifierKeys) {
            if (m.mask != mask || now.isDown(m.keyCode)) continue;
            if (std::find(pressed.begin(), pressed.end(), m.keyCode) != pressed.end()) break;
            pressed.push_back(m.keyCode);
            plan.before.push_back({Step::Kind::press, m.keyCode});
            break;
        }
    }
    const bool switchGroup = group && *group != now.group;
    if (switchGroup) plan.before.push_back({Step::Kind::lockGroup, std::uint8_t(*group)});

    for (auto it = pressed.rbegin(); it != pressed.rend(); ++it)
        plan.after.push_back({Step::Kind::release, *it});
    for (std::uint8_t key : letGo)
        plan.after.push_back({Step::Kind::press, key});
    if (switchGroup) plan.after.push_back({Step::Kind::lockGroup, std::uint8_t(now.lockedGroup)});
    return plan;
}

} // namespace Platform::Linux
