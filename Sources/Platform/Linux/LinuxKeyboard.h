#pragma once

#include "Platform/GlobalHotKeys.h"
#include "Platform/KeyEventTap.h"
#include "Platform/SyntheticKeys.h"
#include "Platform/SystemShortcuts.h"

namespace Platform::Linux {

// Key capture, synthetic keys and global hot keys on this desktop. None of
// them is carried out here yet, and none reports success it did not have:
// no event tap is made, nothing is posted, every hot key is refused and the
// desktop's shortcut list cannot be read.
class LinuxKeyboard final : public KeyEventTaps, public SyntheticKeys, public GlobalHotKeys, public SystemShortcuts {
public:
    std::unique_ptr<KeyEventTapPort> makeTap(Callback) override { return nullptr; }
    bool post(const KeyEvent&) override { return false; }
    void setHandler(Handler handler) override { m_handler = std::move(handler); }
    std::optional<Registration> registerHotKey(std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) override {
        return std::nullopt;
    }
    void unregisterHotKey(Registration) override {}
    std::optional<std::vector<SystemShortcut>> systemShortcuts() const override { return std::nullopt; }

private:
    Handler m_handler;
};

} // namespace Platform::Linux
