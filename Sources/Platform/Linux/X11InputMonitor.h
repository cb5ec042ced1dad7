#pragma once

#include <QList>

#include <memory>
#include <utility>

#include "Platform/InputMonitor.h"

namespace Platform::Linux {

// Global input on X11: XInput 2 raw key, button and motion events of the
// master devices, read on a connection of its own on a thread of its own
// (it runs only while someone listens); the modifiers come from
// QueryPointer after each raw key event, wheel turns (buttons 4 to 7) come
// with the pointer's place, the buttons held are kept from the pointer
// read after each raw button event (asked of the server only while
// nothing listens), a key bound to a modifier is no key down (as a
// modifier change is none on other systems), motion is coalesced to at most 60
// reports a second, and everything is delivered on the main thread.
// Without X11 or XInput 2 nothing is reported.
class X11InputMonitor final : public InputMonitor {
public:
    X11InputMonitor();
    ~X11InputMonitor() override;

    Subscription onModifiers(std::function<void(std::uint64_t)> handler) override;
    Subscription onMouse(std::function<void(const MouseEvent&)> handler, bool moves) override;
    // Raw presses of buttons 4 to 7 (vertical and horizontal wheels).
    Subscription onWheel(std::function<void(QPointF)> handler) override;
    std::uint64_t currentModifiers() const override;
    std::uint32_t pressedButtons() const override;
    // A grab of the pointer tried and let go at once: AlreadyGrabbed or
    // Frozen means another client holds it. (Qt's own grab through XInput 2
    // reports success whatever the server answers.)
    bool pointerHeldElsewhere() const override;
    double secondsSinceKeyDown() const override;
    double secondsSinceLeftMouseDown() const override;
    double secondsSinceRightMouseDown() const override;

    // Ends the reading thread (the program's way out).
    void stop();

    // The program's modifier flags for an X11 modifier mask: Alt is Option,
    // Ctrl is Command and Super is Control, as for the program's own
    // windows.
    static std::uint64_t flagsForMask(std::uint16_t mask);

    struct Hub;
    class Worker;

private:
    void listenersChanged();

    std::shared_ptr<Hub> m_hub;
    std::unique_ptr<Worker> m_worker;
    bool m_moves = false;
};

} // namespace Platform::Linux
