#pragma once

#include <QAbstractNativeEventFilter>

#include <xcb/xcb.h>

#include <memory>
#include <set>
#include <vector>

#include "Platform/GlobalHotKeys.h"
#include "Platform/NativeKeys.h"

namespace Platform::Linux {

class HotKeyFreeze;
class XcbKeyboardMap;

// Global hot keys on X11: a passive grab on the root window for each
// combination, once plain and once with each of Caps Lock and Num Lock (a
// grab matches the exact modifier state). The presses and releases come
// through Qt's connection and are picked out by a native event filter on
// the main thread. A combination another client grabbed already (BadAccess)
// is refused. When the keyboard map changes, every grab is made again for
// the keys as they are now.
//
// Without X11 (offscreen, Wayland) every registration is refused: no
// desktop there lets a client grab keys globally without its own portal.
class X11HotKeys final : public GlobalHotKeys, private QAbstractNativeEventFilter {
public:
    X11HotKeys();
    ~X11HotKeys() override;

    void setHandler(Handler handler) override { m_handler = std::move(handler); }
    std::optional<Registration> registerHotKey(std::uint32_t keyCode, std::uint32_t modifiers,
                                               std::uint32_t signature, std::uint32_t id) override;
    void unregisterHotKey(Registration registration) override;
    // Asks the server's key map on Qt's connection.
    bool keyIsDown(std::uint32_t keyCode) override;
    // A key of the program's windows, from the keysym in the key's first
    // column of the server's map; nothing without X11.
    std::optional<NativeKey> nativeKey(std::uint32_t nativeCode);
    // Whether another client grabs the combination: a trial grab that is
    // let go at once. False for the program's own hot keys and without X11.
    bool heldElsewhere(std::uint32_t keyCode, std::uint32_t modifiers);

private:
    struct Held {
        Registration registration = 0;
        std::uint32_t keyCode = 0;   // the program's
        std::uint32_t modifiers = 0; // hot-key bits
        std::uint32_t signature = 0;
        std::uint32_t id = 0;
        std::uint8_t xKey = 0; // the server's key code grabbed for it
        std::uint16_t xMask = 0;
        bool down = false;
        // The server time of the last press (or repeat) while down.
        std::uint32_t pressedAt = 0;
    };
    // A press this long after the last one, the key taken for down, is a
    // new press: its release went to a window that had the keyboard (the
    // watch's picker, another client's grab). A held key repeats far more
    // often than this.
    static constexpr std::uint32_t kLostReleaseMs = 1500;

    bool ensureConnection();
    void askForDetectableRepeat(xcb_connection_t* c);
    // Grabs (or lets go of) the key with every lock variant; false when any
    // grab was refused (the ones made are undone).
    bool grab(std::uint8_t xKey, std::uint16_t xMask);
    void ungrab(std::uint8_t xKey, std::uint16_t xMask);
    // Whether one of our hot keys already holds this server key and mask.
    bool holds(std::uint8_t xKey, std::uint16_t xMask) const;
    // Tells the rest of the program whether any hot key is down now.
    void noteHeld() const;
    // Tells the freeze after a hot key which key codes to watch.
    void noteGrabbed() const;
    std::vector<std::uint16_t> lockVariants() const;
    void regrabAll();
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

    // Held by each user so that it outlives them all.
    const std::shared_ptr<HotKeyFreeze> m_freeze;
    Handler m_handler;
    std::vector<Held> m_held;
    Registration m_next = 1;
    xcb_connection_t* m_connection = nullptr;
    XcbKeyboardMap* m_map = nullptr;
    bool m_filtering = false;
    bool m_detectableRepeat = false;
};

} // namespace Platform::Linux
