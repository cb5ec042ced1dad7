#pragma once

#include <QPointF>

#include <cstdint>
#include <functional>

#include "Platform/Subscription.h"

namespace Platform {

// Global input as other applications receive it, seen without taking it:
// modifier changes, the pointer and the mouse buttons, and how long ago the
// last key or button went down. Everything is delivered on the main thread;
// points are global program coordinates; modifiers are KeyFlags (Shift,
// Control, Option, Command, Caps Lock).
class InputMonitor {
public:
    virtual ~InputMonitor() = default;

    enum class MouseKind { moved, leftDown, leftDragged, leftUp, rightDown };
    struct MouseEvent {
        MouseKind kind = MouseKind::moved;
        QPointF location;
        bool operator==(const MouseEvent&) const = default;
    };
    // Bits of pressedButtons().
    static constexpr std::uint32_t leftButton = 1;
    static constexpr std::uint32_t rightButton = 2;

    // Each change of the modifier keys, with the new modifiers. Nothing when
    // the desktop cannot tell (an empty subscription).
    virtual Subscription onModifiers(std::function<void(std::uint64_t flags)> handler) = 0;
    // Left and right button presses and, with `moves`, pointer moves and
    // drags (at most 60 a second; reading them costs while the pointer
    // moves, so only those who need them ask).
    virtual Subscription onMouse(std::function<void(const MouseEvent&)> handler, bool moves) = 0;
    // Each turn of a scroll wheel (either axis), with the pointer's place.
    // Nothing when the desktop cannot tell (the default).
    virtual Subscription onWheel(std::function<void(QPointF)> handler) {
        (void)handler;
        return {};
    }

    virtual std::uint64_t currentModifiers() const = 0;
    virtual std::uint32_t pressedButtons() const = 0;
    // Seconds since the last key-down, left and right mouse-down anywhere on
    // the desktop; infinity when there was none since the program started.
    virtual double secondsSinceKeyDown() const = 0;
    virtual double secondsSinceLeftMouseDown() const = 0;
    virtual double secondsSinceRightMouseDown() const = 0;
    // Whether another application holds the pointer just now (its menu is
    // open, it drags): a window of this program could not take it. False
    // when the desktop cannot tell (the default).
    virtual bool pointerHeldElsewhere() const { return false; }
};

} // namespace Platform
