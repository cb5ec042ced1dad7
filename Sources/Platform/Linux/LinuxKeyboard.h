#pragma once

#include <memory>

#include "Platform/GlobalHotKeys.h"
#include "Platform/Linux/DesktopShortcutSource.h"
#include "Platform/KeyEventTap.h"
#include "Platform/Linux/X11HotKeys.h"
#include "Platform/Linux/X11KeyTap.h"
#include "Platform/Linux/XTestKeys.h"
#include "Platform/SyntheticKeys.h"
#include "Platform/SystemShortcuts.h"

namespace Platform::Linux {

// Key capture, synthetic keys and global hot keys on this desktop: X11
// grabs for the hot keys, XTest for synthetic keys, XInput 2 and a passive
// grab for the tap. Without X11 none of them is carried out, and none
// reports success it did not have.
//
// X11 keeps no list of the desktop's own shortcuts (each window manager or
// desktop keeps its own, in its own form): the list is read from the
// settings of the desktops that keep one (DesktopShortcutSource), and a
// combination any other client grabs is found by a trial grab.
class LinuxKeyboard final : public KeyEventTaps, public SyntheticKeys, public GlobalHotKeys, public SystemShortcuts {
public:
    std::unique_ptr<KeyEventTapPort> makeTap(Callback callback) override { return m_taps.makeTap(std::move(callback)); }
    bool post(const KeyEvent& event) override { return m_keys.post(event); }
    void setHandler(Handler handler) override { m_hotKeys.setHandler(std::move(handler)); }
    std::optional<Registration> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers, std::uint32_t signature,
                                               std::uint32_t id) override {
        return m_hotKeys.registerHotKey(keyCode, modifiers, signature, id);
    }
    void unregisterHotKey(Registration registration) override { m_hotKeys.unregisterHotKey(registration); }
    bool keyIsDown(std::uint32_t keyCode) override { return m_hotKeys.keyIsDown(keyCode); }
    std::optional<NativeKey> nativeKey(std::uint32_t nativeCode) { return m_hotKeys.nativeKey(nativeCode); }
    std::optional<std::vector<SystemShortcut>> systemShortcuts() const override {
        return DesktopShortcutSource().read();
    }
    bool heldElsewhere(std::uint32_t keyCode, std::uint32_t modifiers) override {
        return m_hotKeys.heldElsewhere(keyCode, modifiers);
    }

    XTestKeys& xtest() { return m_keys; }

private:
    X11HotKeys m_hotKeys;
    XTestKeys m_keys;
    X11KeyTaps m_taps;
};

} // namespace Platform::Linux
